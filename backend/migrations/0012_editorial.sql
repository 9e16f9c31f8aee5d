-- Editorial drafts and publishing: editors prepare a content (or a new
-- version of one) as a server-side draft with a revision, publishers turn a
-- draft into a published version that members see at their next catalogue
-- call, and archive it; administrators delete an archived content for good.
-- The server decides which stored files a draft may point at and which ones
-- the program may remove afterwards, so a clean-up never reaches a file that
-- a publication, another draft or a shared asset still uses.
-- Also: stored files are now written in parts, so an upload of several
-- hundred megabytes never sits whole in the gateway's memory.

-- ---------------------------------------------------------------- stored files in parts

-- Files written by uploads keep their bytes here, in consecutive parts;
-- object_data then holds the size, digest and type with data NULL. Files
-- written whole (the seed) keep data there as before.
create table if not exists storage.object_parts (
  object_id uuid not null references storage.objects (id) on delete cascade,
  byte_offset bigint not null check (byte_offset >= 0),
  data bytea not null check (octet_length(data) > 0),
  primary key (object_id, byte_offset)
);
-- Media and PDFs do not compress; stored uncompressed, a range read fetches only its slice.
alter table storage.object_parts alter column data set storage external;
revoke all on table storage.object_parts from public;

alter table storage.object_data alter column data drop not null;
alter table storage.object_data drop constraint if exists object_data_check;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conname = 'object_data_inline_size') then
    alter table storage.object_data add constraint object_data_inline_size
      check (data is null or octet_length(data) = byte_size);
  end if;
end
$$;

-- Up to p_length bytes of a stored file from byte p_start (0-based): from
-- the bytes kept whole, else from the one part holding p_start, so fewer
-- bytes come back when the slice would cross into the next part (the reader
-- asks again from where it stopped). A part is read without copying others.
create or replace function private.object_slice(p_object_id uuid, p_start bigint, p_length integer) returns bytea
language sql stable set search_path = '' as $$
  select coalesce(
    (select substring(d.data from (p_start + 1)::integer for p_length)
       from storage.object_data d
      where d.object_id = p_object_id and d.data is not null),
    (select substring(p.data from (p_start - p.byte_offset + 1)::integer for p_length)
       from storage.object_parts p
      where p.object_id = p_object_id and p.byte_offset <= p_start
      order by p.byte_offset desc
      limit 1))
$$;

-- ---------------------------------------------------------------- tables

-- What the publication form shows of a version besides its texts.
alter table public.content_versions add column if not exists download_allowed boolean not null default true;
alter table public.content_versions add column if not exists source_content_id text;

create table if not exists public.editorial_drafts (
  -- Chosen by the program; a new draft's id becomes its content's id at first publication.
  id uuid primary key,
  owner_id uuid not null references public.profiles (id) on delete cascade,
  -- NULL for a content not yet published.
  content_id text references public.contents (id) on delete cascade,
  revision integer not null check (revision >= 1),
  title text not null check (btrim(title) <> ''),
  description text not null default '',
  kind text not null references public.content_categories (id),
  source_content_id text,
  download_allowed boolean not null default true,
  update_note text not null default '',
  update_importance text not null check (update_importance in ('new', 'critical', 'content', 'minor')),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists editorial_drafts_content_idx on public.editorial_drafts (content_id) where content_id is not null;

create table if not exists public.editorial_draft_resources (
  draft_id uuid not null references public.editorial_drafts (id) on delete cascade,
  position integer not null,
  resource_key text not null check (btrim(resource_key) <> ''),
  resource_id text,
  kind text not null,
  format_version integer,
  role text not null,
  title text not null default '',
  is_primary boolean not null default false,
  download_allowed boolean not null,
  location_type text not null check (location_type in ('storage', 'external')),
  storage_path text,
  mime_type text not null default '',
  byte_size bigint not null default 0 check (byte_size >= 0),
  sha256 text check (sha256 ~ '^[0-9a-f]{64}$'),
  external_url text,
  primary key (draft_id, resource_key),
  check (
    (location_type = 'storage' and storage_path is not null and sha256 is not null and byte_size > 0)
    or (location_type = 'external' and external_url is not null and storage_path is null)
  )
);
create index if not exists editorial_draft_resources_storage_path_idx
  on public.editorial_draft_resources (storage_path) where storage_path is not null;

-- The shared icons and images a published version places by code. Codes of
-- published assets never change, but rows point at the assets themselves so
-- an asset still in use cannot disappear from under a version.
create table if not exists public.content_version_shared_assets (
  content_id text not null,
  version_number integer not null,
  icon_id uuid references public.shared_icons (id),
  image_id uuid references public.shared_images (id),
  foreign key (content_id, version_number) references public.content_versions (content_id, version_number) on delete cascade,
  check ((icon_id is null) <> (image_id is null)),
  unique (content_id, version_number, icon_id),
  unique (content_id, version_number, image_id)
);
create index if not exists content_version_shared_assets_icon_idx on public.content_version_shared_assets (icon_id) where icon_id is not null;
create index if not exists content_version_shared_assets_image_idx on public.content_version_shared_assets (image_id) where image_id is not null;

do $$
declare
  t text;
begin
  foreach t in array array['editorial_drafts', 'editorial_draft_resources', 'content_version_shared_assets'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on table public.%I from public, anon, authenticated, service_role', t);
  end loop;
end
$$;

-- ---------------------------------------------------------------- rules

-- The signed-in caller when their active profile holds the capability
-- ('canEdit', 'canPublish'); a suspended profile holds none.
create or replace function private.require_editorial(p_capability text) returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  uid uuid := private.require_member();
begin
  if not coalesce((private.capabilities(uid) ->> p_capability)::boolean, false) then
    raise exception 'editorial role required' using errcode = '42501';
  end if;
  return uid;
end
$$;

create or replace function private.require_text_length(p_value text, p_label text, p_limit integer) returns void
language plpgsql immutable set search_path = '' as $$
begin
  if length(p_value) > p_limit then
    raise exception '% is too long (at most % characters)', p_label, p_limit;
  end if;
end
$$;

-- Where an editor's own draft files go: drafts/<their id>/...
create or replace function private.is_own_draft_path(p_user uuid, p_path text) returns boolean
language sql immutable set search_path = '' as $$
  select private.is_own_upload_path(p_user, p_path) and starts_with(p_path, 'drafts/' || p_user::text || '/')
$$;

-- Everything that keeps a stored file: a content version (published or
-- archived), a draft, a shared icon or image. A file none of them names may go.
create or replace function private.storage_path_referenced(p_path text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.content_resources r where r.location_type = 'storage' and r.storage_path = p_path)
      or exists (select 1 from public.editorial_draft_resources r where r.storage_path = p_path)
      or exists (select 1 from public.shared_icons s where s.storage_path = p_path)
      or exists (select 1 from public.shared_images s where s.storage_path = p_path)
$$;

-- The stored files among p_paths that nothing references any more, sorted:
-- what the program is told it may remove.
create or replace function private.unreferenced_stored_paths(p_paths text[]) returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(o.name order by o.name collate "C"), '[]'::jsonb)
    from storage.objects o
   where o.bucket_id = 'vorameline-content-resources'
     and o.name = any(coalesce(p_paths, '{}'))
     and not private.storage_path_referenced(o.name)
$$;

-- Removal by the storage API: the caller's own files (an administrator's:
-- any, for the clean-up after a purge or after discarding someone's draft),
-- and never one that something still references.
create or replace function private.can_remove_object(p_user uuid, p_bucket text, p_path text) returns boolean
language sql stable security definer set search_path = '' as $$
  select p_bucket = 'vorameline-content-resources'
     and coalesce((private.capabilities(p_user) ->> 'canEdit')::boolean, false)
     and (private.is_own_upload_path(p_user, p_path) or coalesce((private.capabilities(p_user) ->> 'isAdmin')::boolean, false))
     and not private.storage_path_referenced(p_path)
$$;

create or replace function private.lock_draft(p_draft_id uuid) returns public.editorial_drafts
language plpgsql security definer set search_path = '' as $$
declare
  draft public.editorial_drafts;
begin
  select * into draft from public.editorial_drafts where id = p_draft_id for update;
  if not found then
    raise exception 'editorial draft not found';
  end if;
  return draft;
end
$$;

-- The draft for a save or a discard must be the caller's own unless the
-- caller is an administrator: drafts' files live under their author's
-- prefix, so editors do not write into each other's drafts.
create or replace function private.lock_own_draft(p_user uuid, p_draft_id uuid) returns public.editorial_drafts
language plpgsql security definer set search_path = '' as $$
declare
  draft public.editorial_drafts := private.lock_draft(p_draft_id);
begin
  if draft.owner_id <> p_user and not coalesce((private.capabilities(p_user) ->> 'isAdmin')::boolean, false) then
    raise exception 'editorial role required' using errcode = '42501';
  end if;
  return draft;
end
$$;

-- The content an archive or a purge works on, as the editor last saw it.
create or replace function private.lock_content(p_content_id text, p_expected_active_version integer) returns public.contents
language plpgsql security definer set search_path = '' as $$
declare
  content public.contents;
begin
  select * into content from public.contents where id = p_content_id for update;
  if not found then
    raise exception 'content not found';
  end if;
  if content.active_version is distinct from p_expected_active_version then
    raise exception 'stale active content version';
  end if;
  return content;
end
$$;

-- Every shared icon ('icon') or image ('image') code a publication declares
-- must be a code and name a published asset.
create or replace function private.require_shared_dependencies(p_kind text, p_codes text[]) returns void
language plpgsql stable security definer set search_path = '' as $$
declare
  unavailable text;
begin
  if exists (
    select 1 from unnest(coalesce(p_codes, '{}')) c
     where c is null or length(c) > 200 or c !~ '^[a-z0-9]+([._-][a-z0-9]+)*$'
  ) then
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

-- ---------------------------------------------------------------- answers

-- A resource of a draft or a publication, as the editors' page reads it.
create or replace function private.editorial_resource_json(
  p_key text, p_resource_id text, p_kind text, p_role text, p_title text, p_is_primary boolean, p_download_allowed boolean,
  p_location_type text, p_storage_path text, p_mime_type text, p_byte_size bigint, p_sha256 text, p_external_url text
) returns jsonb
language sql immutable set search_path = '' as $$
  select jsonb_build_object(
    'key', p_key, 'resourceId', p_resource_id, 'kind', p_kind, 'role', p_role, 'title', p_title,
    'isPrimary', p_is_primary, 'downloadAllowed', p_download_allowed, 'locationType', p_location_type,
    'storagePath', p_storage_path, 'mimeType', p_mime_type, 'byteSize', p_byte_size, 'sha256', p_sha256,
    'externalUrl', p_external_url)
$$;

create or replace function private.draft_json(p_draft_id uuid) returns jsonb
language sql stable security definer set search_path = '' as $$
  select jsonb_build_object(
    'id', d.id,
    'contentId', d.content_id,
    'revision', d.revision,
    'ownerId', d.owner_id,
    'title', d.title,
    'description', d.description,
    'kind', d.kind,
    'categoryLabel', coalesce(cat.label, d.kind),
    'sourceContentId', d.source_content_id,
    'downloadAllowed', d.download_allowed,
    'updateNote', d.update_note,
    'updateImportance', d.update_importance,
    'resources', coalesce((
      select jsonb_agg(private.editorial_resource_json(
          r.resource_key, r.resource_id, r.kind, r.role, r.title, r.is_primary, r.download_allowed,
          r.location_type, r.storage_path, r.mime_type, r.byte_size, r.sha256, r.external_url
        ) || jsonb_build_object('formatVersion', r.format_version) order by r.position)
        from public.editorial_draft_resources r where r.draft_id = d.id), '[]'::jsonb),
    'createdAt', private.iso(d.created_at),
    'updatedAt', private.iso(d.updated_at)
  )
  from public.editorial_drafts d
  left join public.content_categories cat on cat.id = d.kind
  where d.id = p_draft_id
$$;

create or replace function private.publication_json(p_content_id text) returns jsonb
language sql stable security definer set search_path = '' as $$
  select jsonb_build_object(
    'id', c.id,
    'status', c.status,
    'activeVersion', c.active_version,
    'versionLabel', v.version_label,
    'title', v.title,
    'description', v.description,
    'kind', c.kind,
    'categoryLabel', coalesce(cat.label, c.kind),
    'sourceContentId', coalesce(v.source_content_id, 'server:' || c.id),
    'downloadAllowed', v.download_allowed,
    'updateNote', v.update_note,
    'updateImportance', v.update_importance,
    'resources', coalesce((
      select jsonb_agg(private.editorial_resource_json(
          r.resource_key, r.resource_id, r.kind, r.role, r.title, r.is_primary,
          coalesce(r.download_allowed, r.offline_policy <> 'online_only'),
          r.location_type, r.storage_path, r.mime_type, r.byte_size, r.sha256, r.external_url
        ) order by r.position, r.resource_key)
        from public.content_resources r
       where r.content_id = c.id and r.version_number = v.version_number), '[]'::jsonb),
    -- A seeded content's row may be younger than its first version.
    'createdAt', private.iso(least(c.created_at, (select min(h.published_at) from public.content_versions h where h.content_id = c.id))),
    'publishedAt', private.iso(v.published_at),
    'versions', (
      select jsonb_agg(jsonb_build_object(
          'versionNumber', h.version_number, 'versionLabel', h.version_label, 'updateNote', h.update_note,
          'updateImportance', h.update_importance, 'publishedAt', private.iso(h.published_at)
        ) order by h.version_number desc)
        from public.content_versions h where h.content_id = c.id)
  )
  from public.contents c
  join public.content_versions v on v.content_id = c.id and v.version_number = c.active_version
  left join public.content_categories cat on cat.id = c.kind
  where c.id = p_content_id
$$;

revoke all on all functions in schema private from public;

-- ---------------------------------------------------------------- functions

-- Every draft (editors share the work) and every publication, archived ones included.
create or replace function public.get_editorial_dashboard() returns jsonb
language plpgsql stable security definer set search_path = '' as $$
begin
  perform private.require_editorial('canEdit');
  return jsonb_build_object(
    'drafts', coalesce((
      select jsonb_agg(private.draft_json(d.id) order by d.updated_at desc, d.id)
        from public.editorial_drafts d), '[]'::jsonb),
    'publications', coalesce((
      select jsonb_agg(private.publication_json(c.id) order by v.title, c.id)
        from public.contents c
        join public.content_versions v on v.content_id = c.id and v.version_number = c.active_version), '[]'::jsonb)
  );
end
$$;

-- Creates a draft (p_expected_revision NULL) or replaces one whose revision
-- the editor started from. A new draft whose id already exists is answered
-- "stale editorial draft revision": the program then reloads and finds it.
-- Answer: the saved draft plus removableStoragePaths, the caller's files that
-- the draft used before this save and that nothing references any more.
create or replace function public.save_editorial_draft_binary_v2(
  p_draft_id uuid,
  p_expected_revision integer default null,
  p_content_id text default null,
  p_title text default null,
  p_description text default null,
  p_kind text default null,
  p_source_content_id text default null,
  p_download_allowed boolean default null,
  p_update_note text default null,
  p_update_importance text default null,
  p_resources jsonb default null,
  p_format_version integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_editorial('canEdit');
  draft public.editorial_drafts;
  previous_paths text[] := '{}';
  item jsonb;
  item_position bigint;
  item_kind text;
  item_role text;
  item_key text;
  item_location text;
  item_path text;
  stored_size bigint;
  stored_sha256 text;
  stored_mime text;
  not_allowed constant text := 'editorial resource reference is not allowed';
begin
  perform private.require_client_version('write');
  perform private.require_format_version(p_format_version);

  if p_expected_revision is not null then
    draft := private.lock_own_draft(uid, p_draft_id);
    if draft.revision <> p_expected_revision then
      raise exception 'stale editorial draft revision';
    end if;
    if draft.content_id is distinct from p_content_id then
      raise exception 'invalid editorial release';
    end if;
    select coalesce(array_agg(r.storage_path), '{}') into previous_paths
      from public.editorial_draft_resources r where r.draft_id = draft.id and r.storage_path is not null;
  elsif p_draft_id is null or exists (select 1 from public.editorial_drafts where id = p_draft_id) then
    raise exception 'stale editorial draft revision';
  end if;

  if nullif(btrim(p_title), '') is null then
    raise exception 'editorial draft title is required';
  end if;
  perform private.require_text_length(p_title, 'title', 300);
  perform private.require_text_length(p_description, 'description', 5000);
  perform private.require_text_length(p_update_note, 'update note', 2000);
  perform private.require_short_text(p_source_content_id, 'source content id');
  perform private.require_short_text(p_content_id, 'content id');
  if not exists (select 1 from public.content_categories c where c.id = p_kind and c.enabled) then
    raise exception 'invalid content category';
  end if;
  -- "new" is the first publication; the other levels describe a new version of a live content.
  if p_update_importance is null
     or p_update_importance not in ('new', 'critical', 'content', 'minor')
     or (p_content_id is null) <> (p_update_importance = 'new')
     or (p_content_id is not null and not exists (
       select 1 from public.contents c where c.id = p_content_id and c.status = 'published' and c.active_version is not null)) then
    raise exception 'invalid editorial release';
  end if;

  if jsonb_typeof(p_resources) is distinct from 'array'
     or exists (select 1 from jsonb_array_elements(p_resources) e where jsonb_typeof(e) <> 'object') then
    raise exception '%', not_allowed;
  end if;
  if jsonb_array_length(p_resources) > 100 then
    raise exception 'too many editorial resources (at most 100)';
  end if;
  if (select count(*) from jsonb_array_elements(p_resources) e where e -> 'isPrimary' = 'true'::jsonb) <> 1 then
    raise exception 'exactly one primary resource';
  end if;
  if (select count(distinct e ->> 'key') <> count(*) from jsonb_array_elements(p_resources) e) then
    raise exception '%', not_allowed using detail = 'resource keys must be distinct';
  end if;

  if p_expected_revision is null then
    insert into public.editorial_drafts as d
      (id, owner_id, content_id, revision, title, description, kind, source_content_id, download_allowed, update_note, update_importance)
    values (p_draft_id, uid, p_content_id, 1, btrim(p_title), coalesce(p_description, ''), p_kind,
            nullif(btrim(p_source_content_id), ''), coalesce(p_download_allowed, true), coalesce(p_update_note, ''), p_update_importance)
    on conflict (id) do nothing
    returning d.* into draft;
  else
    -- Compare-and-increment: of two saves from the same revision, one wins.
    update public.editorial_drafts d
       set revision = d.revision + 1, title = btrim(p_title), description = coalesce(p_description, ''), kind = p_kind,
           source_content_id = nullif(btrim(p_source_content_id), ''), download_allowed = coalesce(p_download_allowed, true),
           update_note = coalesce(p_update_note, ''), update_importance = p_update_importance, updated_at = now()
     where d.id = p_draft_id and d.revision = p_expected_revision
    returning d.* into draft;
  end if;
  if draft.id is null then
    raise exception 'stale editorial draft revision';
  end if;

  delete from public.editorial_draft_resources where draft_id = draft.id;
  for item, item_position in select e.value, e.ordinality from jsonb_array_elements(p_resources) with ordinality e loop
    item_key := item ->> 'key';
    item_kind := coalesce(item ->> 'kind', 'structured_text');
    item_role := coalesce(item ->> 'role', 'attachment');
    item_location := coalesce(item ->> 'locationType', 'storage');
    if nullif(btrim(item_key), '') is null or length(item_key) > 200
       or length(item ->> 'resourceId') > 200 or length(item ->> 'title') > 300 or length(item ->> 'mimeType') > 200
       or item_kind not in ('structured_text', 'pdf', 'audio', 'video', 'image')
       or item_role not in ('attachment', 'printable', 'pronunciation_example', 'reference_video', 'reader_content', 'document_asset') then
      raise exception '%', not_allowed using detail = format('resource %s: key, kind, role or a text is not accepted', item_position);
    end if;
    if item_kind = 'structured_text' and jsonb_typeof(item -> 'formatVersion') = 'number' and item -> 'formatVersion' <> '1'::jsonb then
      raise exception 'unsupported format version';
    end if;

    if item_location = 'external' then
      if coalesce(item ->> 'externalUrl', '') !~ '^https://[^/?#[:space:]]+[^[:space:]]*$' or length(item ->> 'externalUrl') > 2048 then
        raise exception '%', not_allowed using detail = format('resource %s: a link must be an https URL', item_key);
      end if;
      item_path := null;
      stored_size := null;
      stored_sha256 := null;
      stored_mime := null;
    elsif item_location = 'storage' then
      item_path := item ->> 'storagePath';
      select d.byte_size, d.sha256, d.mime_type into stored_size, stored_sha256, stored_mime
        from storage.objects o join storage.object_data d on d.object_id = o.id
       where o.bucket_id = 'vorameline-content-resources' and o.name = item_path;
      -- A file is the editor's own upload, or one this draft or its content already uses.
      if stored_sha256 is null
         or not (
           private.is_own_draft_path(uid, item_path)
           or item_path = any(previous_paths)
           or exists (select 1 from public.content_resources r
                       where r.content_id = p_content_id and r.location_type = 'storage' and r.storage_path = item_path))
         or jsonb_typeof(item -> 'byteSize') is distinct from 'number'
         or (item ->> 'byteSize')::numeric <> stored_size
         or (item ->> 'sha256') is distinct from stored_sha256 then
        raise exception '%', not_allowed using detail = format('resource %s: the stored file is missing, elsewhere or not as declared', item_key);
      end if;
    else
      raise exception '%', not_allowed using detail = format('resource %s: unknown location type', item_key);
    end if;

    insert into public.editorial_draft_resources
      (draft_id, position, resource_key, resource_id, kind, format_version, role, title, is_primary, download_allowed,
       location_type, storage_path, mime_type, byte_size, sha256, external_url)
    values (
      draft.id, item_position, item_key, nullif(btrim(item ->> 'resourceId'), ''), item_kind,
      case when jsonb_typeof(item -> 'formatVersion') = 'number' then (item ->> 'formatVersion')::integer end,
      item_role, coalesce(item ->> 'title', ''), coalesce(item -> 'isPrimary' = 'true'::jsonb, false),
      case when jsonb_typeof(item -> 'downloadAllowed') = 'boolean' then (item ->> 'downloadAllowed')::boolean
           else coalesce(p_download_allowed, true) end,
      item_location, item_path, coalesce(nullif(item ->> 'mimeType', ''), stored_mime, ''),
      coalesce(stored_size, 0), stored_sha256,
      case when item_location = 'external' then item ->> 'externalUrl' end);
  end loop;

  return private.draft_json(draft.id) || jsonb_build_object(
    'removableStoragePaths',
    private.unreferenced_stored_paths(array(select p from unnest(previous_paths) p where private.is_own_draft_path(uid, p))));
end
$$;

-- Answer: storagePaths, the draft's files that nothing references any more.
create or replace function public.discard_editorial_draft(p_draft_id uuid, p_expected_revision integer) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_editorial('canEdit');
  draft public.editorial_drafts;
  paths text[];
begin
  perform private.require_client_version('write');
  draft := private.lock_own_draft(uid, p_draft_id);
  select array_agg(r.storage_path) into paths
    from public.editorial_draft_resources r where r.draft_id = draft.id and r.storage_path is not null;
  delete from public.editorial_drafts where id = draft.id and revision = p_expected_revision;
  if not found then
    raise exception 'stale editorial draft revision';
  end if;
  return jsonb_build_object('storagePaths', private.unreferenced_stored_paths(paths));
end
$$;

-- Turns a draft into the first version of a new content (whose id is the
-- draft's) or into the next version of its content, live for members at
-- once; the draft is consumed. Any publisher may publish any draft.
create or replace function public.publish_editorial_draft_with_shared_assets(
  p_draft_id uuid,
  p_expected_revision integer,
  p_shared_icon_codes text[] default '{}',
  p_shared_image_codes text[] default '{}'
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  draft public.editorial_drafts;
  content public.contents;
  previous public.content_versions;
  target_id text;
  new_version integer;
  new_label text;
begin
  perform private.require_editorial('canPublish');
  perform private.require_client_version('admin');
  draft := private.lock_draft(p_draft_id);
  if draft.revision is distinct from p_expected_revision then
    raise exception 'stale editorial draft revision';
  end if;
  if (select count(*) filter (where r.is_primary) from public.editorial_draft_resources r where r.draft_id = draft.id) <> 1 then
    raise exception 'exactly one primary resource';
  end if;
  perform private.require_shared_dependencies('icon', p_shared_icon_codes);
  perform private.require_shared_dependencies('image', p_shared_image_codes);
  -- The category or the content may have changed since the draft was saved.
  if not exists (select 1 from public.content_categories c where c.id = draft.kind and c.enabled) then
    raise exception 'invalid content category';
  end if;

  if draft.content_id is null then
    if draft.update_importance <> 'new' then
      raise exception 'invalid editorial release';
    end if;
    target_id := draft.id::text;
    new_version := 1;
    -- The version row follows; the active-version key is checked at commit.
    insert into public.contents (id, kind, status, active_version) values (target_id, draft.kind, 'published', new_version);
  else
    select * into content from public.contents where id = draft.content_id for update;
    if not found or content.status <> 'published' or draft.update_importance = 'new' then
      raise exception 'invalid editorial release';
    end if;
    target_id := content.id;
    select * into previous from public.content_versions v where v.content_id = target_id order by v.version_number desc limit 1;
    new_version := coalesce(previous.version_number, 0) + 1;
    update public.contents set kind = draft.kind, active_version = new_version, updated_at = now() where id = target_id;
  end if;
  new_label := new_version || '.0.0';

  insert into public.content_versions
    (content_id, version_number, version_label, title, description, library_categories, library_tags, library_deities,
     update_importance, update_note, download_allowed, source_content_id)
  values (target_id, new_version, new_label, draft.title, draft.description,
          coalesce(previous.library_categories, '[]'::jsonb), coalesce(previous.library_tags, '{}'), coalesce(previous.library_deities, '{}'),
          draft.update_importance, draft.update_note, draft.download_allowed, draft.source_content_id);

  -- A resource keeps its id from version to version (members' keep-offline
  -- choices follow it); a new key gets "<content id>:<key>", which no other
  -- content's ids can take since content ids have no ":".
  insert into public.content_resources
    (content_id, version_number, resource_id, resource_key, kind, role, title, is_primary, download_allowed, offline_policy,
     byte_size, mime_type, sha256, location_type, storage_path, external_url, position)
  select target_id, new_version,
         coalesce((select pr.resource_id from public.content_resources pr
                    where pr.content_id = target_id and pr.resource_key = r.resource_key
                    order by pr.version_number desc limit 1), target_id || ':' || r.resource_key),
         r.resource_key, r.kind, r.role, r.title, r.is_primary, r.download_allowed,
         case when r.download_allowed then 'optional' else 'online_only' end,
         r.byte_size, r.mime_type, r.sha256, r.location_type, r.storage_path, r.external_url, r.position
    from public.editorial_draft_resources r
   where r.draft_id = draft.id;

  insert into public.content_version_shared_assets (content_id, version_number, icon_id)
  select target_id, new_version, s.id from public.shared_icons s where s.code = any(p_shared_icon_codes);
  insert into public.content_version_shared_assets (content_id, version_number, image_id)
  select target_id, new_version, s.id from public.shared_images s where s.code = any(p_shared_image_codes);

  delete from public.editorial_drafts where id = draft.id;
  return jsonb_build_object('contentId', target_id, 'versionNumber', new_version, 'versionLabel', new_label);
end
$$;

-- Hides a content from members; its versions and files stay.
create or replace function public.archive_editorial_content(p_content_id text, p_expected_active_version integer) returns void
language plpgsql security definer set search_path = '' as $$
declare
  content public.contents;
begin
  perform private.require_editorial('canPublish');
  perform private.require_client_version('admin');
  content := private.lock_content(p_content_id, p_expected_active_version);
  update public.contents set status = 'archived', updated_at = now() where id = content.id;
end
$$;

-- Deletes an archived content with all its versions, resources, drafts,
-- access rows and acknowledgements. Answer: storagePaths, its files (of
-- every version and draft) that nothing else references.
create or replace function public.purge_archived_editorial_content(p_content_id text, p_expected_active_version integer) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  content public.contents;
  practices text;
  paths text[];
begin
  perform private.require_admin();
  perform private.require_client_version('admin');
  content := private.lock_content(p_content_id, p_expected_active_version);
  if content.status <> 'archived' then
    raise exception 'content must be archived before permanent deletion';
  end if;
  select string_agg(distinct p.title, ', ' order by p.title) into practices
    from public.official_practice_items i join public.official_practices p on p.id = i.practice_id
   where i.content_id = content.id;
  if practices is not null then
    raise exception 'content is used by official practice: %', practices;
  end if;

  select array_agg(x.path) into paths from (
    select r.storage_path as path from public.content_resources r where r.content_id = content.id and r.storage_path is not null
    union
    select r.storage_path from public.editorial_draft_resources r join public.editorial_drafts d on d.id = r.draft_id
     where d.content_id = content.id and r.storage_path is not null
  ) x;
  delete from public.contents where id = content.id;
  return jsonb_build_object('storagePaths', private.unreferenced_stored_paths(paths));
end
$$;

revoke execute on function
  public.get_editorial_dashboard(),
  public.save_editorial_draft_binary_v2(uuid, integer, text, text, text, text, text, boolean, text, text, jsonb, integer),
  public.discard_editorial_draft(uuid, integer),
  public.publish_editorial_draft_with_shared_assets(uuid, integer, text[], text[]),
  public.archive_editorial_content(text, integer),
  public.purge_archived_editorial_content(text, integer)
from public, anon, authenticated, service_role;
grant execute on function
  public.get_editorial_dashboard(),
  public.save_editorial_draft_binary_v2(uuid, integer, text, text, text, text, text, boolean, text, text, jsonb, integer),
  public.discard_editorial_draft(uuid, integer),
  public.publish_editorial_draft_with_shared_assets(uuid, integer, text[], text[]),
  public.archive_editorial_content(text, integer),
  public.purge_archived_editorial_content(text, integer)
to authenticated;
