-- Administration of the shared icons and images, the content categories and
-- the official practices: editors list, save and archive them, only
-- administrators delete them for good. Every function checks its caller
-- first (an active profile with the right, then a program recent enough for
-- administration), bounds everything it stores, and compares and increments
-- the version the editor started from under a row lock, so of two saves made
-- from one version the second is refused.
--
-- An asset's code is how documents name it, so it never changes once the
-- asset exists, archived or not: an archived asset restored by a save keeps
-- it too, and the documents that still name it resolve again.
--
-- Usage of an asset: the published versions that recorded it when they were
-- published (content_version_shared_assets), and the drafts whose structured
-- text names its code. A published content's active version keeps it from
-- being archived; any use at all keeps it from being deleted.

-- ---------------------------------------------------------------- codes

-- Codes as documents write them (lower-case letter first, then letters,
-- digits and "-"); a dependency check and a save apply the same rule.
alter table public.shared_icons drop constraint if exists shared_icons_code_check;
alter table public.shared_icons add constraint shared_icons_code_rule check (code ~ '^[a-z][a-z0-9-]{1,63}$');
alter table public.shared_icons add constraint shared_icons_category_code_rule check (category_code ~ '^[a-z][a-z0-9-]{1,63}$');
alter table public.shared_images drop constraint if exists shared_images_code_check;
alter table public.shared_images add constraint shared_images_code_rule check (code ~ '^[a-z][a-z0-9-]{1,63}$');

create or replace function private.require_shared_dependencies(p_kind text, p_codes text[]) returns void
language plpgsql stable security definer set search_path = '' as $$
declare
  unavailable text;
begin
  if exists (select 1 from unnest(coalesce(p_codes, '{}')) c where c is null or c !~ '^[a-z][a-z0-9-]{1,63}$') then
    raise exception 'invalid shared % dependency', p_kind;
  end if;
  select string_agg(x.code, ', ' order by x.code collate "C") into unavailable
    from (select distinct c as code from unnest(coalesce(p_codes, '{}')) c) x
   where not case p_kind
     when 'icon' then exists (select 1 from public.shared_icons s where s.code = x.code and s.status = 'published')
     else exists (select 1 from public.shared_images s where s.code = x.code and s.status = 'published')
   end;
  if unavailable is not null then
    raise exception 'shared % dependency unavailable: %', p_kind, unavailable;
  end if;
end
$$;

-- ---------------------------------------------------------------- texts

-- The form two keywords are compared in: no accents, lower case, any run
-- of other characters as one space.
create or replace function private.folded_text(p_value text) returns text
language sql immutable set search_path = '' as $$
  select btrim(regexp_replace(
    lower(regexp_replace(normalize(coalesce(p_value, ''), nfkd), '[\u0300-\u036f]', '', 'g')),
    '[^a-z0-9]+', ' ', 'g'))
$$;

-- "pt_BR" → "pt-br": trimmed, lower-cased, the first "_" as "-".
create or replace function private.language_key(p_key text) returns text
language plpgsql immutable set search_path = '' as $$
declare
  key text := regexp_replace(lower(btrim(p_key)), '_', '-');
begin
  if key !~ '^[a-z]{2,8}([_-][a-z0-9]{1,8}){0,3}$' then
    raise exception 'invalid language key: %', left(p_key, 40);
  end if;
  return key;
end
$$;

-- The language-keyed object p_value, or nothing, checked to hold at most
-- 64 languages.
create or replace function private.require_language_object(p_value jsonb, p_label text) returns jsonb
language plpgsql immutable set search_path = '' as $$
begin
  if p_value is null or p_value = 'null'::jsonb then
    return '{}'::jsonb;
  end if;
  if jsonb_typeof(p_value) <> 'object' then
    raise exception '% must be an object keyed by language', p_label;
  end if;
  if (select count(*) from jsonb_object_keys(p_value)) > 64 then
    raise exception '%: at most 64 languages', p_label;
  end if;
  return p_value;
end
$$;

-- A list of texts, trimmed, blanks dropped, each kept once (compared folded
-- when p_folded), in their order. More than p_limit entries are refused.
create or replace function private.distinct_texts(p_value jsonb, p_label text, p_limit integer, p_folded boolean) returns text[]
language plpgsql immutable set search_path = '' as $$
declare
  kept text[] := '{}';
  seen text[] := '{}';
  item jsonb;
  entry text;
  key text;
begin
  if p_value is null or p_value = 'null'::jsonb then
    return kept;
  end if;
  if jsonb_typeof(p_value) <> 'array' or exists (select 1 from jsonb_array_elements(p_value) e where jsonb_typeof(e) <> 'string') then
    raise exception '% must be a list of texts', p_label;
  end if;
  if jsonb_array_length(p_value) > p_limit then
    raise exception '%: at most % entries', p_label, p_limit;
  end if;
  for item in select e from jsonb_array_elements(p_value) e loop
    entry := btrim(item #>> '{}');
    continue when entry = '';
    if length(entry) > 100 then
      raise exception '%: an entry is too long (at most 100 characters)', p_label;
    end if;
    key := case when p_folded then private.folded_text(entry) else entry end;
    continue when key = any(seen);
    seen := seen || key;
    kept := kept || entry;
  end loop;
  return kept;
end
$$;

-- Language → trimmed text; empty texts dropped.
create or replace function private.language_texts(p_value jsonb, p_label text) returns jsonb
language plpgsql immutable set search_path = '' as $$
declare
  result jsonb := '{}';
  entry record;
  value text;
begin
  for entry in select * from jsonb_each(private.require_language_object(p_value, p_label)) loop
    if jsonb_typeof(entry.value) not in ('string', 'null') then
      raise exception '% must be texts', p_label;
    end if;
    value := btrim(coalesce(entry.value #>> '{}', ''));
    if length(value) > 200 then
      raise exception '% is too long (at most 200 characters)', p_label;
    end if;
    if value <> '' then
      result := result || jsonb_build_object(private.language_key(entry.key), value);
    end if;
  end loop;
  return result;
end
$$;

-- Language → {name, alt} (icons) or {name, alt, caption} (images), trimmed;
-- a decorative asset has no alternative text; a language left with no text
-- is dropped. The French name, and unless decorative the French
-- alternative text, are required.
create or replace function private.shared_asset_translations(p_kind text, p_value jsonb, p_decorative boolean) returns jsonb
language plpgsql immutable set search_path = '' as $$
declare
  fields constant text[] := case p_kind when 'icon' then array['name', 'alt'] else array['name', 'alt', 'caption'] end;
  label constant text := 'shared ' || p_kind || ' translations';
  result jsonb := '{}';
  entry record;
  field text;
  value text;
  texts jsonb;
begin
  for entry in select * from jsonb_each(private.require_language_object(p_value, label)) loop
    if jsonb_typeof(entry.value) <> 'object' then
      raise exception '% must be objects', label;
    end if;
    texts := '{}';
    foreach field in array fields loop
      if jsonb_typeof(entry.value -> field) not in ('string', 'null') then
        raise exception '%: % must be a text', label, field;
      end if;
      value := case when field = 'alt' and p_decorative then '' else btrim(coalesce(entry.value ->> field, '')) end;
      if length(value) > (case field when 'name' then 200 when 'alt' then 1000 else 2000 end) then
        raise exception '%: % is too long', label, field;
      end if;
      texts := texts || jsonb_build_object(field, value);
    end loop;
    if exists (select 1 from jsonb_each_text(texts) t where t.value <> '') then
      result := result || jsonb_build_object(private.language_key(entry.key), texts);
    end if;
  end loop;
  if coalesce(result #>> '{fr,name}', '') = '' then
    raise exception 'shared % French name is required', p_kind;
  end if;
  if not p_decorative and coalesce(result #>> '{fr,alt}', '') = '' then
    raise exception 'shared % French alternative text is required unless decorative', p_kind;
  end if;
  return result;
end
$$;

-- Language → keywords, French and English always present.
create or replace function private.shared_icon_keywords(p_value jsonb) returns jsonb
language plpgsql immutable set search_path = '' as $$
declare
  result jsonb := '{"fr": [], "en": []}';
  entry record;
begin
  for entry in select * from jsonb_each(private.require_language_object(p_value, 'shared icon keywords')) loop
    result := result || jsonb_build_object(
      private.language_key(entry.key),
      to_jsonb(private.distinct_texts(entry.value, 'shared icon keywords', 32, true)));
  end loop;
  return result;
end
$$;

-- What the icon lists search: keywords (French, English, then the other
-- languages) then aliases, each once by folded form, at most 96.
create or replace function private.shared_icon_tags(p_keywords jsonb, p_aliases text[]) returns text[]
language sql immutable set search_path = '' as $$
  select coalesce(array_agg(kept.word order by kept.rank), '{}')
    from (
      select first.word, first.rank
        from (
          select distinct on (private.folded_text(w.word)) w.word, w.rank
            from (
              select k.word, row_number() over (order by case l.key when 'fr' then 0 when 'en' then 1 else 2 end, l.key, k.ord) as rank
                from jsonb_each(p_keywords) l, jsonb_array_elements_text(l.value) with ordinality k (word, ord)
              union all
              select a.word, 1000000 + a.ord from unnest(p_aliases) with ordinality a (word, ord)
            ) w
           order by private.folded_text(w.word), w.rank
        ) first
       order by first.rank
       limit 96
    ) kept
$$;

-- ---------------------------------------------------------------- records

create or replace function private.shared_icon_json(p_icon public.shared_icons) returns jsonb
language sql stable set search_path = '' as $$
  select jsonb_build_object(
    'id', p_icon.id, 'code', p_icon.code, 'status', p_icon.status, 'version', p_icon.version,
    'categoryCode', p_icon.category_code, 'categoryTranslations', p_icon.category_translations, 'category', p_icon.category,
    'keywords', '{"fr": [], "en": []}'::jsonb || p_icon.keywords, 'aliases', to_jsonb(p_icon.aliases), 'tags', to_jsonb(p_icon.tags),
    'decorative', p_icon.decorative, 'translations', p_icon.translations, 'storagePath', p_icon.storage_path,
    'mimeType', p_icon.mime_type, 'sha256', p_icon.sha256, 'byteSize', p_icon.byte_size, 'width', p_icon.width,
    'height', p_icon.height, 'updatedAt', private.iso(p_icon.updated_at))
$$;

create or replace function private.shared_image_json(p_image public.shared_images) returns jsonb
language sql stable set search_path = '' as $$
  select jsonb_build_object(
    'id', p_image.id, 'code', p_image.code, 'status', p_image.status, 'version', p_image.version, 'kind', p_image.kind,
    'category', p_image.category, 'tags', to_jsonb(p_image.tags), 'decorative', p_image.decorative,
    'translations', p_image.translations, 'storagePath', p_image.storage_path, 'mimeType', p_image.mime_type,
    'sha256', p_image.sha256, 'byteSize', p_image.byte_size, 'width', p_image.width, 'height', p_image.height,
    'updatedAt', private.iso(p_image.updated_at))
$$;

create or replace function private.shared_asset_table(p_kind text) returns text
language plpgsql immutable set search_path = '' as $$
begin
  if p_kind = 'icon' then return 'shared_icons'; end if;
  if p_kind = 'image' then return 'shared_images'; end if;
  raise exception 'unknown shared asset kind: %', p_kind;
end
$$;

-- ---------------------------------------------------------------- usage

-- The shared codes of one kind that the drafts' structured texts name,
-- read from the stored documents (where a code sits in an attribute, quoted,
-- its quotes escaped by the JSON around it). A document that is not UTF-8
-- names nothing; one above 64 MiB is not read.
create or replace function private.draft_shared_asset_codes(p_kind text) returns table (draft_id uuid, code text)
language plpgsql stable security definer set search_path = '' as $$
declare
  item record;
  body text;
begin
  for item in
    select distinct r.draft_id, o.id as object_id
      from public.editorial_draft_resources r
      join storage.objects o on o.bucket_id = 'vorameline-content-resources' and o.name = r.storage_path
      join storage.object_data d on d.object_id = o.id
     where r.kind = 'structured_text' and d.byte_size <= 67108864
  loop
    begin
      select convert_from(coalesce(
               (select d.data from storage.object_data d where d.object_id = item.object_id),
               (select string_agg(p.data, ''::bytea order by p.byte_offset) from storage.object_parts p where p.object_id = item.object_id)),
             'UTF8')
        into body;
    exception when character_not_in_repertoire then
      continue;
    end;
    return query
      select distinct item.draft_id, m[1]
        from regexp_matches(coalesce(body, ''), 'data-vm-' || p_kind || '=\\?["'']([a-z][a-z0-9-]{1,63})\\?["'']', 'g') m;
  end loop;
end
$$;

-- One row per use of an asset of kind p_kind (of p_asset_id alone when
-- given): each content version that recorded it (status "published" for a
-- published content's active version, else "archived"), each draft whose
-- text names its code ("draft"), with the entry the usage lists show.
create or replace function private.shared_asset_uses(p_kind text, p_asset_id uuid default null)
returns table (asset_id uuid, content_id text, status text, title text, entry jsonb)
language sql stable security definer set search_path = '' as $$
  with assets as (
    select s.id, s.code from public.shared_icons s where p_kind = 'icon' and (p_asset_id is null or s.id = p_asset_id)
    union all
    select s.id, s.code from public.shared_images s where p_kind = 'image' and (p_asset_id is null or s.id = p_asset_id)
  ),
  uses as (
    select a.id as asset_id, c.id as content_id,
           case when c.status = 'published' and c.active_version = v.version_number then 'published' else 'archived' end as status,
           v.title, c.id || '@' || v.version_number as version_id, v.version_label, v.published_at as updated_at
      from assets a
      join public.content_version_shared_assets u on a.id = case p_kind when 'icon' then u.icon_id else u.image_id end
      join public.content_versions v on v.content_id = u.content_id and v.version_number = u.version_number
      join public.contents c on c.id = u.content_id
    union all
    -- A draft of a new content will publish under its own id.
    select a.id, coalesce(d.content_id, d.id::text), 'draft', d.title, d.id::text, '', d.updated_at
      from assets a
      join (select distinct c.draft_id, c.code from private.draft_shared_asset_codes(p_kind) c) x on x.code = a.code
      join public.editorial_drafts d on d.id = x.draft_id
  )
  select u.asset_id, u.content_id, u.status, u.title,
         jsonb_build_object('contentId', u.content_id, 'contentVersionId', u.version_id, 'title', u.title,
                            'versionLabel', u.version_label, 'status', u.status, 'updatedAt', private.iso(u.updated_at))
    from uses u
$$;

-- Usage rows of every asset of a kind: {iconId | imageId, code, usageCount
-- (distinct contents), contents}, by code.
create or replace function private.shared_asset_usage_rows(p_kind text) returns jsonb
language sql stable security definer set search_path = '' as $$
  with assets as (
    select s.id, s.code from public.shared_icons s where p_kind = 'icon'
    union all
    select s.id, s.code from public.shared_images s where p_kind = 'image'
  ),
  counted as (
    select u.asset_id, count(distinct u.content_id) as contents_count,
           jsonb_agg(u.entry order by case u.status when 'published' then 0 when 'archived' then 1 else 2 end,
                     u.title, u.entry ->> 'contentVersionId') as contents
      from private.shared_asset_uses(p_kind) u
     group by u.asset_id
  )
  select coalesce(jsonb_agg(jsonb_build_object(
      p_kind || 'Id', a.id, 'code', a.code, 'usageCount', coalesce(u.contents_count, 0), 'contents', coalesce(u.contents, '[]'::jsonb)
    ) order by a.code), '[]'::jsonb)
    from assets a left join counted u on u.asset_id = a.id
$$;

-- What the editors' pages list of one kind of asset: every asset, archived
-- ones included ('assets'), or their usage rows ('usage').
create or replace function private.editors_shared_asset_list(p_kind text, p_list text) returns jsonb
language plpgsql stable security definer set search_path = '' as $$
begin
  perform private.require_editorial('canEdit');
  if p_list = 'usage' then
    return private.shared_asset_usage_rows(p_kind);
  end if;
  if p_kind = 'icon' then
    return (select coalesce(jsonb_agg(private.shared_icon_json(s) order by s.code), '[]'::jsonb) from public.shared_icons s);
  end if;
  return (select coalesce(jsonb_agg(private.shared_image_json(s) order by s.code), '[]'::jsonb) from public.shared_images s);
end
$$;

-- ---------------------------------------------------------------- saving

-- The asset as the editor last saw it, locked until the transaction ends.
create or replace function private.lock_shared_asset(
  p_kind text, p_asset_id uuid, p_expected_version integer,
  out o_code text, out o_status text, out o_storage_path text
)
language plpgsql security definer set search_path = '' as $$
declare
  current_version integer;
begin
  execute format('select code, status, storage_path, version from public.%I where id = $1 for update', private.shared_asset_table(p_kind))
     into o_code, o_status, o_storage_path, current_version
    using p_asset_id;
  if current_version is null then
    raise exception 'shared % not found', p_kind;
  end if;
  if current_version is distinct from p_expected_version then
    raise exception 'stale shared % version', p_kind;
  end if;
end
$$;

-- What a save checks before its fields: a new asset's id is free, an
-- existing one is at the version the editor started from and keeps its
-- code, and the code follows the rule and is nobody else's. Answers the
-- asset's current file (NULL for a new one).
create or replace function private.prepare_shared_asset_save(p_kind text, p_asset_id uuid, p_expected_version integer, p_code text) returns text
language plpgsql security definer set search_path = '' as $$
declare
  asset_table constant text := private.shared_asset_table(p_kind);
  current_code text;
  current_path text;
  taken boolean;
begin
  -- Saves of one kind take turns, so a code checked free is still free when written.
  perform pg_advisory_xact_lock(hashtext('vorameline.' || asset_table));
  if p_asset_id is null then
    raise exception 'shared % not found', p_kind;
  end if;
  if p_expected_version is null then
    execute format('select exists (select 1 from public.%I where id = $1)', asset_table) into taken using p_asset_id;
    if taken then
      raise exception 'stale shared % version', p_kind;
    end if;
  else
    select l.o_code, l.o_storage_path into current_code, current_path
      from private.lock_shared_asset(p_kind, p_asset_id, p_expected_version) l;
  end if;
  if p_code is null or p_code !~ '^[a-z][a-z0-9-]{1,63}$' then
    raise exception 'invalid shared % code', p_kind;
  end if;
  if current_code is distinct from p_code and p_expected_version is not null then
    raise exception 'shared % code is immutable', p_kind;
  end if;
  execute format('select exists (select 1 from public.%I where lower(code) = lower($1) and id <> $2)', asset_table)
     into taken using p_code, p_asset_id;
  if taken then
    raise exception 'shared % code already exists', p_kind;
  end if;
  return current_path;
end
$$;

-- The file a save names: of an allowed type, size and dimensions; the
-- asset's current file, or one the caller uploaded under
-- shared-icons/<caller>/<icon id>/ (shared-images/… for images); stored
-- with the declared size and digest; a PNG whose header says the declared
-- dimensions.
create or replace function private.require_shared_asset_file(
  p_kind text, p_user uuid, p_asset_id uuid, p_current_path text,
  p_path text, p_mime_type text, p_sha256 text, p_byte_size bigint, p_width integer, p_height integer
) returns void
language plpgsql stable security definer set search_path = '' as $$
declare
  max_bytes constant bigint := case p_kind when 'icon' then 2097152 else 12582912 end;
  max_side constant integer := case p_kind when 'icon' then 2048 else 8192 end;
  prefix constant text := case p_kind when 'icon' then 'shared-icons/' else 'shared-images/' end || p_user || '/' || p_asset_id || '/';
  extension constant text := case p_mime_type when 'image/png' then 'png' when 'image/jpeg' then 'jpe?g' when 'image/webp' then 'webp' end;
  not_allowed constant text := 'editorial resource reference is not allowed';
  object_id uuid;
  stored_size bigint;
  stored_sha256 text;
  header bytea;
begin
  if extension is null or (p_kind = 'icon' and p_mime_type <> 'image/png') then
    raise exception 'unsupported shared % type: %', p_kind, left(coalesce(p_mime_type, '(none)'), 100);
  end if;
  if p_byte_size is null or p_byte_size not between 1 and max_bytes then
    raise exception 'shared % file must weigh 1 to % bytes', p_kind, max_bytes;
  end if;
  if p_width is null or p_height is null or p_width not between 1 and max_side or p_height not between 1 and max_side then
    raise exception 'shared % dimensions must be between 1 and % px', p_kind, max_side;
  end if;
  if p_sha256 is null or p_sha256 !~ '^[0-9a-f]{64}$' then
    raise exception 'invalid shared % digest', p_kind;
  end if;
  if p_path is null or p_path !~ ('\.' || extension || '$')
     or (p_path is distinct from p_current_path
         and not (private.is_own_upload_path(p_user, p_path) and starts_with(p_path, prefix) and position('/' in substr(p_path, length(prefix) + 1)) = 0)) then
    raise exception '%', not_allowed using detail = 'the file must be the asset''s own upload, under the caller''s prefix for this asset';
  end if;
  select o.id, d.byte_size, d.sha256 into object_id, stored_size, stored_sha256
    from storage.objects o join storage.object_data d on d.object_id = o.id
   where o.bucket_id = 'vorameline-content-resources' and o.name = p_path;
  if stored_size is distinct from p_byte_size or stored_sha256 is distinct from p_sha256 then
    raise exception '%', not_allowed using detail = 'the stored file is missing or not as declared';
  end if;
  if p_mime_type = 'image/png' then
    header := private.object_slice(object_id, 0, 24);
    if octet_length(header) < 24
       or substring(header from 1 for 8) <> '\x89504e470d0a1a0a'::bytea
       or get_byte(header, 16)::bigint * 16777216 + get_byte(header, 17) * 65536 + get_byte(header, 18) * 256 + get_byte(header, 19) <> p_width
       or get_byte(header, 20)::bigint * 16777216 + get_byte(header, 21) * 65536 + get_byte(header, 22) * 256 + get_byte(header, 23) <> p_height then
      raise exception 'shared % file is not a PNG of the declared dimensions', p_kind;
    end if;
  end if;
end
$$;

-- ---------------------------------------------------------------- archiving and deleting

create or replace function private.archive_shared_asset(p_kind text, p_asset_id uuid, p_expected_version integer) returns void
language plpgsql security definer set search_path = '' as $$
declare
  titles text;
begin
  perform private.require_editorial('canEdit');
  perform private.require_client_version('admin');
  perform private.lock_shared_asset(p_kind, p_asset_id, p_expected_version);
  select string_agg(distinct u.title, ', ' order by u.title) into titles
    from private.shared_asset_uses(p_kind, p_asset_id) u where u.status = 'published';
  if titles is not null then
    raise exception 'shared % is used by published content: %', p_kind, titles;
  end if;
  execute format('update public.%I set status = ''archived'', version = version + 1, updated_at = now() where id = $1',
                 private.shared_asset_table(p_kind)) using p_asset_id;
end
$$;

-- Answer: storagePath, the asset's file, which nothing references any more.
create or replace function private.purge_shared_asset(p_kind text, p_asset_id uuid, p_expected_version integer) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  locked record;
  titles text;
begin
  perform private.require_admin();
  perform private.require_client_version('admin');
  select * into locked from private.lock_shared_asset(p_kind, p_asset_id, p_expected_version);
  if locked.o_status <> 'archived' then
    raise exception 'shared % must be archived', p_kind;
  end if;
  select string_agg(distinct u.title, ', ' order by u.title) into titles from private.shared_asset_uses(p_kind, p_asset_id) u;
  if titles is not null then
    raise exception 'shared % is used by content: %', p_kind, titles;
  end if;
  execute format('delete from public.%I where id = $1', private.shared_asset_table(p_kind)) using p_asset_id;
  return jsonb_build_object('storagePath', locked.o_storage_path);
end
$$;

-- ---------------------------------------------------------------- categories and practices

create or replace function private.content_category_json(p_category public.content_categories) returns jsonb
language sql stable set search_path = '' as $$
  select jsonb_build_object('id', p_category.id, 'label', p_category.label, 'description', p_category.description,
                            'enabled', p_category.enabled, 'sort_order', p_category.sort_order)
$$;

-- The messages of an option-group declaration, in the order the program
-- gives them; none for a valid one (an absent declaration is valid).
create or replace function private.option_group_messages(p_groups jsonb) returns text[]
language plpgsql immutable set search_path = '' as $$
declare
  id_rule constant text := '^[a-z][a-z0-9_-]{1,127}$';
  messages text[] := '{}';
  group_ids text[] := '{}';
  earlier_choice_ids text[] := '{}';
  own_choice_ids text[];
  option_group jsonb;
  choice jsonb;
  n bigint;
  m bigint;
  cardinality text;
  defaults integer;
begin
  if p_groups is null or p_groups = 'null'::jsonb then
    return messages;
  end if;
  if jsonb_typeof(p_groups) <> 'array' then
    return array['Les groupes d’options doivent former une liste.'];
  end if;
  for option_group, n in select e.value, e.ordinality from jsonb_array_elements(p_groups) with ordinality e loop
    if jsonb_typeof(option_group) <> 'object' then
      messages := messages || format('Groupe d’options %s invalide.', n);
      continue;
    end if;
    if jsonb_typeof(option_group -> 'id') is distinct from 'string' or option_group ->> 'id' !~ id_rule then
      messages := messages || format('Groupe d’options %s : ID technique invalide.', n);
    elsif option_group ->> 'id' = any(group_ids) then
      messages := messages || format('Groupe d’options %s : ID « %s » dupliqué.', n, option_group ->> 'id');
    else
      group_ids := group_ids || (option_group ->> 'id');
    end if;
    if jsonb_typeof(option_group -> 'label') is distinct from 'string' or option_group ->> 'label' !~ '\S' then
      messages := messages || format('Groupe d’options %s : libellé obligatoire.', n);
    end if;
    cardinality := case when jsonb_typeof(option_group -> 'cardinality') = 'string'
                         and option_group ->> 'cardinality' in ('many', 'zero_or_one', 'exactly_one')
                        then option_group ->> 'cardinality' end;
    if cardinality is null then
      messages := messages || format('Groupe d’options %s : cardinalité invalide.', n);
    end if;
    if jsonb_typeof(option_group -> 'choices') is distinct from 'array' or jsonb_array_length(option_group -> 'choices') = 0 then
      messages := messages || format('Groupe d’options %s : au moins un choix est obligatoire.', n);
      continue;
    end if;
    own_choice_ids := '{}';
    defaults := 0;
    for choice, m in select e.value, e.ordinality from jsonb_array_elements(option_group -> 'choices') with ordinality e loop
      if jsonb_typeof(choice) <> 'object' then
        messages := messages || format('Groupe d’options %s, choix %s invalide.', n, m);
        continue;
      end if;
      if jsonb_typeof(choice -> 'id') is distinct from 'string' or choice ->> 'id' !~ id_rule then
        messages := messages || format('Groupe d’options %s, choix %s : ID technique invalide.', n, m);
      elsif choice ->> 'id' = any(own_choice_ids) then
        messages := messages || format('Groupe d’options %s : choix « %s » dupliqué.', n, choice ->> 'id');
      elsif choice ->> 'id' = any(earlier_choice_ids) then
        messages := messages || format('Groupe d’options %s : l’ID de choix « %s » est déjà utilisé dans un autre groupe.', n, choice ->> 'id');
      else
        own_choice_ids := own_choice_ids || (choice ->> 'id');
      end if;
      if jsonb_typeof(choice -> 'label') is distinct from 'string' or choice ->> 'label' !~ '\S' then
        messages := messages || format('Groupe d’options %s, choix %s : libellé obligatoire.', n, m);
      end if;
      if choice -> 'default' = 'true'::jsonb then
        defaults := defaults + 1;
      end if;
    end loop;
    earlier_choice_ids := earlier_choice_ids || own_choice_ids;
    if cardinality = 'exactly_one' and defaults <> 1 then
      messages := messages || format('Groupe d’options %s : un groupe exactement-un doit avoir un seul choix par défaut.', n);
    elsif cardinality = 'zero_or_one' and defaults > 1 then
      messages := messages || format('Groupe d’options %s : un groupe au-plus-un ne peut avoir plusieurs choix par défaut.', n);
    end if;
  end loop;
  return messages;
end
$$;

-- An official practice as the editors' page reads it; its option groups
-- only when the whole list is valid, as members read them.
create or replace function private.official_practice_json(p_practice public.official_practices) returns jsonb
language sql stable security definer set search_path = '' as $$
  select jsonb_build_object(
    'id', p_practice.id, 'status', p_practice.status, 'versionNumber', p_practice.version_number,
    'versionLabel', p_practice.version_label, 'title', p_practice.title, 'description', p_practice.description,
    'updateNote', p_practice.update_note, 'updatedAt', private.iso(p_practice.updated_at),
    'optionGroups', case when cardinality(private.option_group_messages(p_practice.option_groups)) = 0
                         then p_practice.option_groups else '[]'::jsonb end,
    'items', coalesce((
      select jsonb_agg(jsonb_build_object(
          'position', i.position, 'contentId', i.content_id,
          'title', coalesce(v.title, ''),
          'contentStatus', case when c.active_version is null then 'draft' else c.status end
        ) order by i.position)
        from public.official_practice_items i
        join public.contents c on c.id = i.content_id
        left join public.content_versions v on v.content_id = c.id and v.version_number = c.active_version
       where i.practice_id = p_practice.id), '[]'::jsonb))
$$;

create or replace function private.lock_official_practice(p_practice_id text, p_expected_version integer) returns public.official_practices
language plpgsql security definer set search_path = '' as $$
declare
  practice public.official_practices;
begin
  select * into practice from public.official_practices where id = p_practice_id for update;
  if not found then
    raise exception 'official practice not found';
  end if;
  if practice.version_number is distinct from p_expected_version then
    raise exception 'stale official practice version';
  end if;
  return practice;
end
$$;

revoke all on all functions in schema private from public;

-- ---------------------------------------------------------------- shared icons and images

create or replace function public.get_active_shared_icons() returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(private.shared_icon_json(s) order by s.code), '[]'::jsonb)
    from public.shared_icons s
   where s.status = 'published' and private.is_active_member(private.require_member())
$$;

create or replace function public.get_active_shared_images() returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(private.shared_image_json(s) order by s.code), '[]'::jsonb)
    from public.shared_images s
   where s.status = 'published' and private.is_active_member(private.require_member())
$$;

create or replace function public.get_shared_icon_dashboard() returns jsonb
language sql stable security definer set search_path = '' as $$
  select private.editors_shared_asset_list('icon', 'assets')
$$;

create or replace function public.get_shared_image_dashboard() returns jsonb
language sql stable security definer set search_path = '' as $$
  select private.editors_shared_asset_list('image', 'assets')
$$;

create or replace function public.get_shared_icon_usage_dashboard() returns jsonb
language sql stable security definer set search_path = '' as $$
  select private.editors_shared_asset_list('icon', 'usage')
$$;

create or replace function public.get_shared_image_usage_dashboard() returns jsonb
language sql stable security definer set search_path = '' as $$
  select private.editors_shared_asset_list('image', 'usage')
$$;

-- Creates an icon (p_expected_version NULL, under the id the program chose
-- and put in the file's path) or replaces one, restoring it when archived.
-- Answer: the icon plus replacedStoragePath, its previous file when the
-- save changed it (the program removes it; nothing else references it).
create or replace function public.save_shared_icon_v2(
  p_icon_id uuid default null,
  p_expected_version integer default null,
  p_code text default null,
  p_category_code text default null,
  p_category_translations jsonb default null,
  p_keywords jsonb default null,
  p_aliases jsonb default null,
  p_decorative boolean default null,
  p_translations jsonb default null,
  p_storage_path text default null,
  p_mime_type text default null,
  p_sha256 text default null,
  p_byte_size bigint default null,
  p_width integer default null,
  p_height integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_editorial('canEdit');
  decorative constant boolean := coalesce(p_decorative, false);
  category_code constant text := coalesce(nullif(btrim(p_category_code), ''), 'ritual-offerings');
  previous_path text;
  category_names jsonb;
  keywords jsonb;
  aliases text[];
  translations jsonb;
  icon public.shared_icons;
begin
  perform private.require_client_version('admin');
  previous_path := private.prepare_shared_asset_save('icon', p_icon_id, p_expected_version, p_code);
  if category_code !~ '^[a-z][a-z0-9-]{1,63}$' then
    raise exception 'invalid shared icon category code';
  end if;
  category_names := private.language_texts(p_category_translations, 'shared icon category names');
  if category_code = 'ritual-offerings' then
    category_names := '{"fr": "Offrandes rituelles", "en": "Ritual offerings"}'::jsonb || category_names;
  end if;
  if category_names ->> 'fr' is null or category_names ->> 'en' is null then
    raise exception 'shared icon category needs its French and English names';
  end if;
  keywords := private.shared_icon_keywords(p_keywords);
  aliases := private.distinct_texts(p_aliases, 'shared icon aliases', 32, true);
  translations := private.shared_asset_translations('icon', p_translations, decorative);
  perform private.require_shared_asset_file('icon', uid, p_icon_id, previous_path,
    p_storage_path, p_mime_type, p_sha256, p_byte_size, p_width, p_height);

  insert into public.shared_icons as s
    (id, code, status, version, category_code, category_translations, category, keywords, aliases, tags, decorative,
     translations, storage_path, mime_type, sha256, byte_size, width, height, updated_at)
  values (p_icon_id, p_code, 'published', 1, category_code, category_names, category_names ->> 'fr', keywords, aliases,
          private.shared_icon_tags(keywords, aliases), decorative, translations, p_storage_path, p_mime_type, p_sha256,
          p_byte_size, p_width, p_height, now())
  on conflict (id) do update
    set status = 'published', version = s.version + 1, category_code = excluded.category_code,
        category_translations = excluded.category_translations, category = excluded.category, keywords = excluded.keywords,
        aliases = excluded.aliases, tags = excluded.tags, decorative = excluded.decorative, translations = excluded.translations,
        storage_path = excluded.storage_path, mime_type = excluded.mime_type, sha256 = excluded.sha256,
        byte_size = excluded.byte_size, width = excluded.width, height = excluded.height, updated_at = now()
  returning s.* into icon;
  return private.shared_icon_json(icon) || jsonb_build_object(
    'replacedStoragePath', case when previous_path is distinct from p_storage_path then previous_path end);
end
$$;

-- As save_shared_icon_v2, for an image.
create or replace function public.save_shared_image(
  p_image_id uuid default null,
  p_expected_version integer default null,
  p_code text default null,
  p_kind text default null,
  p_category text default null,
  p_tags jsonb default null,
  p_decorative boolean default null,
  p_translations jsonb default null,
  p_storage_path text default null,
  p_mime_type text default null,
  p_sha256 text default null,
  p_byte_size bigint default null,
  p_width integer default null,
  p_height integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_editorial('canEdit');
  decorative constant boolean := coalesce(p_decorative, false);
  kind constant text := coalesce(nullif(btrim(p_kind), ''), 'illustration');
  category text;
  tags text[];
  translations jsonb;
  previous_path text;
  image public.shared_images;
begin
  perform private.require_client_version('admin');
  previous_path := private.prepare_shared_asset_save('image', p_image_id, p_expected_version, p_code);
  if kind not in ('illustration', 'diagram', 'photo', 'ornament') then
    raise exception 'invalid shared image kind';
  end if;
  category := private.trimmed_text_at_most(p_category, 'shared image category', 200);
  tags := private.distinct_texts(p_tags, 'shared image tags', 24, false);
  translations := private.shared_asset_translations('image', p_translations, decorative);
  perform private.require_shared_asset_file('image', uid, p_image_id, previous_path,
    p_storage_path, p_mime_type, p_sha256, p_byte_size, p_width, p_height);

  insert into public.shared_images as s
    (id, code, status, version, kind, category, tags, decorative, translations, storage_path, mime_type, sha256,
     byte_size, width, height, updated_at)
  values (p_image_id, p_code, 'published', 1, kind, category, tags, decorative, translations, p_storage_path, p_mime_type,
          p_sha256, p_byte_size, p_width, p_height, now())
  on conflict (id) do update
    set status = 'published', version = s.version + 1, kind = excluded.kind, category = excluded.category,
        tags = excluded.tags, decorative = excluded.decorative, translations = excluded.translations,
        storage_path = excluded.storage_path, mime_type = excluded.mime_type, sha256 = excluded.sha256,
        byte_size = excluded.byte_size, width = excluded.width, height = excluded.height, updated_at = now()
  returning s.* into image;
  return private.shared_image_json(image) || jsonb_build_object(
    'replacedStoragePath', case when previous_path is distinct from p_storage_path then previous_path end);
end
$$;

create or replace function public.archive_shared_icon(p_icon_id uuid, p_expected_version integer) returns void
language sql security definer set search_path = '' as $$
  select private.archive_shared_asset('icon', p_icon_id, p_expected_version)
$$;

create or replace function public.archive_shared_image(p_image_id uuid, p_expected_version integer) returns void
language sql security definer set search_path = '' as $$
  select private.archive_shared_asset('image', p_image_id, p_expected_version)
$$;

create or replace function public.purge_archived_shared_icon(p_icon_id uuid, p_expected_version integer) returns jsonb
language sql security definer set search_path = '' as $$
  select private.purge_shared_asset('icon', p_icon_id, p_expected_version)
$$;

create or replace function public.purge_archived_shared_image(p_image_id uuid, p_expected_version integer) returns jsonb
language sql security definer set search_path = '' as $$
  select private.purge_shared_asset('image', p_image_id, p_expected_version)
$$;

-- ---------------------------------------------------------------- categories

-- Updates the category p_id names, or creates it (enabled unless told
-- otherwise). The id is the typed one, trimmed, lower-cased, its spaces as
-- "_"; a new one must be a simple identifier. A disabled category stays on
-- the contents that have it.
create or replace function public.save_content_category(
  p_id text default null,
  p_label text default null,
  p_description text default null,
  p_enabled boolean default null,
  p_sort_order integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  category_id constant text := replace(lower(btrim(coalesce(p_id, ''))), ' ', '_');
  category_label constant text := btrim(coalesce(p_label, ''));
  category_description constant text := btrim(coalesce(p_description, ''));
  category_order constant integer := coalesce(p_sort_order, 100);
  category public.content_categories;
begin
  perform private.require_editorial('canEdit');
  perform private.require_client_version('admin');
  if category_label = '' or length(category_label) > 120 or length(category_description) > 1000 or category_order not between 0 and 100000 then
    raise exception 'invalid content category'
      using detail = 'a label of 1 to 120 characters, a description of at most 1000 and an order from 0 to 100000';
  end if;
  update public.content_categories c
     set label = category_label, description = category_description,
         enabled = coalesce(p_enabled, c.enabled), sort_order = category_order
   where c.id = category_id
  returning c.* into category;
  if category.id is null then
    if category_id !~ '^[a-z0-9]+([_-][a-z0-9]+)*$' or length(category_id) > 64 then
      raise exception 'invalid content category' using detail = 'a new identifier is letters and digits joined by single "_" or "-", at most 64';
    end if;
    insert into public.content_categories as c (id, label, description, enabled, sort_order)
    values (category_id, category_label, category_description, coalesce(p_enabled, true), category_order)
    returning c.* into category;
  end if;
  return private.content_category_json(category);
end
$$;

-- ---------------------------------------------------------------- official practices

create or replace function public.get_official_practice_dashboard() returns jsonb
language plpgsql stable security definer set search_path = '' as $$
begin
  perform private.require_editorial('canEdit');
  return (select coalesce(jsonb_agg(private.official_practice_json(p) order by p.title, p.id), '[]'::jsonb)
            from public.official_practices p);
end
$$;

-- Creates a practice (p_expected_version NULL; p_practice_id NULL gets a
-- new id) or publishes its next version "n.0.0" with an update note. Its
-- contents, in reading order, must all be published now; its option
-- groups must be valid. Members see it at once.
create or replace function public.save_official_practice(
  p_practice_id text default null,
  p_expected_version integer default null,
  p_title text default null,
  p_description text default null,
  p_update_note text default null,
  p_content_ids jsonb default null,
  p_option_groups jsonb default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  practice_title text;
  practice_description text;
  practice_note text;
  option_group_messages text[];
  practice public.official_practices;
begin
  perform private.require_editorial('canEdit');
  perform private.require_client_version('admin');
  if p_expected_version is not null then
    practice := private.lock_official_practice(p_practice_id, p_expected_version);
    if practice.status = 'archived' then
      raise exception 'archived official practice cannot be modified';
    end if;
  end if;

  practice_title := private.trimmed_text_at_most(p_title, 'official practice title', 300);
  practice_description := private.trimmed_text_at_most(p_description, 'official practice description', 5000);
  practice_note := private.trimmed_text_at_most(p_update_note, 'official practice update note', 2000);
  if practice_title = '' or practice_description = '' then
    raise exception 'official practice title and description are required';
  end if;
  if p_expected_version is not null and practice_note = '' then
    raise exception 'official practice update note is required';
  end if;
  if jsonb_typeof(p_content_ids) is distinct from 'array'
     or exists (select 1 from jsonb_array_elements(p_content_ids) e where jsonb_typeof(e) <> 'string') then
    raise exception 'official practice contents must be a list of content ids';
  end if;
  if jsonb_array_length(p_content_ids) not between 1 and 200 then
    raise exception 'official practice holds 1 to 200 contents';
  end if;
  if exists (
    select 1 from jsonb_array_elements_text(p_content_ids) e (content_id)
     where not exists (select 1 from public.contents c
                        where c.id = e.content_id and c.status = 'published' and c.active_version is not null)
  ) then
    raise exception 'official practice contains unavailable content';
  end if;
  if octet_length(coalesce(p_option_groups, '[]'::jsonb)::text) > 262144 then
    raise exception 'official practice option groups are too large (at most 256 KiB)';
  end if;
  option_group_messages := private.option_group_messages(p_option_groups);
  if cardinality(option_group_messages) > 0 then
    raise exception 'invalid official practice option groups: %', array_to_string(option_group_messages, ' ');
  end if;

  if p_expected_version is null then
    if p_practice_id is not null and (p_practice_id !~ '^[a-z0-9]+([._-][a-z0-9]+)*$' or length(p_practice_id) > 100) then
      raise exception 'invalid official practice id';
    end if;
    insert into public.official_practices as p (id, title, description, update_note, option_groups)
    values (coalesce(p_practice_id, 'pratique-' || left(replace(gen_random_uuid()::text, '-', ''), 12)),
            practice_title, practice_description, practice_note, coalesce(nullif(p_option_groups, 'null'::jsonb), '[]'::jsonb))
    on conflict (id) do nothing
    returning p.* into practice;
    if practice.id is null then
      raise exception 'stale official practice version';
    end if;
  else
    update public.official_practices p
       set version_number = p.version_number + 1, version_label = (p.version_number + 1) || '.0.0',
           title = practice_title, description = practice_description, update_note = practice_note,
           option_groups = coalesce(nullif(p_option_groups, 'null'::jsonb), '[]'::jsonb), updated_at = now()
     where p.id = practice.id
    returning p.* into practice;
    delete from public.official_practice_items where practice_id = practice.id;
  end if;
  insert into public.official_practice_items (practice_id, position, content_id)
  select practice.id, e.ordinality, e.content_id from jsonb_array_elements_text(p_content_ids) with ordinality e (content_id, ordinality);
  return jsonb_build_object('id', practice.id, 'versionNumber', practice.version_number, 'versionLabel', practice.version_label);
end
$$;

-- Takes a practice out of members' libraries; it keeps its version.
create or replace function public.archive_official_practice(p_practice_id text, p_expected_version integer) returns void
language plpgsql security definer set search_path = '' as $$
declare
  practice public.official_practices;
begin
  perform private.require_editorial('canEdit');
  perform private.require_client_version('admin');
  practice := private.lock_official_practice(p_practice_id, p_expected_version);
  update public.official_practices set status = 'archived', updated_at = now() where id = practice.id;
end
$$;

-- Deletes an archived practice and its sequence; its contents stay.
create or replace function public.purge_archived_official_practice(p_practice_id text, p_expected_version integer) returns void
language plpgsql security definer set search_path = '' as $$
declare
  practice public.official_practices;
begin
  perform private.require_admin();
  perform private.require_client_version('admin');
  practice := private.lock_official_practice(p_practice_id, p_expected_version);
  if practice.status <> 'archived' then
    raise exception 'official practice must be archived before permanent deletion';
  end if;
  delete from public.official_practices where id = practice.id;
end
$$;

-- ---------------------------------------------------------------- rights

revoke execute on function
  public.get_shared_icon_dashboard(),
  public.get_shared_image_dashboard(),
  public.get_shared_icon_usage_dashboard(),
  public.get_shared_image_usage_dashboard(),
  public.save_shared_icon_v2(uuid, integer, text, text, jsonb, jsonb, jsonb, boolean, jsonb, text, text, text, bigint, integer, integer),
  public.save_shared_image(uuid, integer, text, text, text, jsonb, boolean, jsonb, text, text, text, bigint, integer, integer),
  public.archive_shared_icon(uuid, integer),
  public.archive_shared_image(uuid, integer),
  public.purge_archived_shared_icon(uuid, integer),
  public.purge_archived_shared_image(uuid, integer),
  public.save_content_category(text, text, text, boolean, integer),
  public.get_official_practice_dashboard(),
  public.save_official_practice(text, integer, text, text, text, jsonb, jsonb),
  public.archive_official_practice(text, integer),
  public.purge_archived_official_practice(text, integer)
from public, anon, authenticated, service_role;
grant execute on function
  public.get_shared_icon_dashboard(),
  public.get_shared_image_dashboard(),
  public.get_shared_icon_usage_dashboard(),
  public.get_shared_image_usage_dashboard(),
  public.save_shared_icon_v2(uuid, integer, text, text, jsonb, jsonb, jsonb, boolean, jsonb, text, text, text, bigint, integer, integer),
  public.save_shared_image(uuid, integer, text, text, text, jsonb, boolean, jsonb, text, text, text, bigint, integer, integer),
  public.archive_shared_icon(uuid, integer),
  public.archive_shared_image(uuid, integer),
  public.purge_archived_shared_icon(uuid, integer),
  public.purge_archived_shared_image(uuid, integer),
  public.save_content_category(text, text, text, boolean, integer),
  public.get_official_practice_dashboard(),
  public.save_official_practice(text, integer, text, text, text, jsonb, jsonb),
  public.archive_official_practice(text, integer),
  public.purge_archived_official_practice(text, integer)
to authenticated;
