-- Official practices (ordered sequences of contents with option groups) and
-- the shared icons and images that documents place by code.

create table if not exists public.official_practices (
  id text primary key check (id ~ '^[a-z0-9]+([._-][a-z0-9]+)*$'),
  status text not null default 'published' check (status in ('published', 'archived')),
  version_number integer not null default 1 check (version_number >= 1),
  version_label text not null default '1.0.0' check (version_label ~ '^[1-9][0-9]*\.[0-9]+\.[0-9]+$'),
  title text not null check (btrim(title) <> ''),
  description text not null default '',
  update_note text not null default '',
  option_groups jsonb not null default '[]' check (jsonb_typeof(option_groups) = 'array'),
  updated_at timestamptz not null default now()
);

create table if not exists public.official_practice_items (
  practice_id text not null references public.official_practices (id) on delete cascade,
  position integer not null check (position >= 1),
  content_id text not null references public.contents (id),
  primary key (practice_id, position)
);

create table if not exists public.shared_icons (
  id uuid primary key default gen_random_uuid(),
  code text not null unique check (code ~ '^[a-z0-9]+([._-][a-z0-9]+)*$'),
  status text not null default 'published' check (status in ('published', 'archived')),
  version integer not null default 1 check (version >= 1),
  category_code text not null default 'ritual-offerings',
  category_translations jsonb not null default '{}',
  category text not null default '',
  keywords jsonb not null default '{"fr": [], "en": []}',
  aliases text[] not null default '{}',
  tags text[] not null default '{}' check (cardinality(tags) <= 96),
  decorative boolean not null default false,
  translations jsonb not null default '{}',
  storage_path text not null,
  mime_type text not null default 'image/png',
  sha256 text not null check (sha256 ~ '^[0-9a-f]{64}$'),
  byte_size bigint not null check (byte_size > 0),
  width integer not null check (width > 0),
  height integer not null check (height > 0),
  updated_at timestamptz not null default now()
);

create table if not exists public.shared_images (
  id uuid primary key default gen_random_uuid(),
  code text not null unique check (code ~ '^[a-z0-9]+([._-][a-z0-9]+)*$'),
  status text not null default 'published' check (status in ('published', 'archived')),
  version integer not null default 1 check (version >= 1),
  kind text not null default 'illustration' check (kind in ('illustration', 'diagram', 'photo', 'ornament')),
  category text not null default '',
  tags text[] not null default '{}' check (cardinality(tags) <= 24),
  decorative boolean not null default false,
  translations jsonb not null default '{}',
  storage_path text not null,
  mime_type text not null default 'image/png' check (mime_type in ('image/png', 'image/jpeg', 'image/webp')),
  sha256 text not null check (sha256 ~ '^[0-9a-f]{64}$'),
  byte_size bigint not null check (byte_size > 0),
  width integer not null check (width > 0),
  height integer not null check (height > 0),
  updated_at timestamptz not null default now()
);

do $$
declare
  t text;
begin
  foreach t in array array['official_practices', 'official_practice_items', 'shared_icons', 'shared_images'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on table public.%I from public, anon, authenticated, service_role', t);
  end loop;
end
$$;

-- One row per item of each published practice. Items whose content the
-- caller may not read are left out, so a practice never reveals a restricted
-- content; a suspended member gets nothing.
create or replace function public.get_active_official_practices() returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'practice_id', p.id,
      'title', p.title,
      'description', p.description,
      'version_label', p.version_label,
      'version_number', p.version_number,
      'update_note', p.update_note,
      'option_groups', p.option_groups,
      'position', i.position,
      'content_id', i.content_id
    ) order by p.title, p.id, i.position), '[]'::jsonb)
  from public.official_practices p
  join public.official_practice_items i on i.practice_id = p.id
  where p.status = 'published'
    and private.can_read_content(private.require_member(), i.content_id)
$$;

create or replace function public.get_active_shared_icons() returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'id', s.id, 'code', s.code, 'status', s.status, 'version', s.version,
      'categoryCode', s.category_code, 'categoryTranslations', s.category_translations, 'category', s.category,
      'keywords', s.keywords, 'aliases', to_jsonb(s.aliases), 'tags', to_jsonb(s.tags), 'decorative', s.decorative,
      'translations', s.translations, 'storagePath', s.storage_path, 'mimeType', s.mime_type, 'sha256', s.sha256,
      'byteSize', s.byte_size, 'width', s.width, 'height', s.height, 'updatedAt', private.iso(s.updated_at)
    ) order by s.code), '[]'::jsonb)
  from public.shared_icons s
  where s.status = 'published' and private.is_active_member(private.require_member())
$$;

create or replace function public.get_active_shared_images() returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'id', s.id, 'code', s.code, 'status', s.status, 'version', s.version, 'kind', s.kind,
      'category', s.category, 'tags', to_jsonb(s.tags), 'decorative', s.decorative,
      'translations', s.translations, 'storagePath', s.storage_path, 'mimeType', s.mime_type, 'sha256', s.sha256,
      'byteSize', s.byte_size, 'width', s.width, 'height', s.height, 'updatedAt', private.iso(s.updated_at)
    ) order by s.code), '[]'::jsonb)
  from public.shared_images s
  where s.status = 'published' and private.is_active_member(private.require_member())
$$;

-- Signing now also covers the files of published icons and images, which
-- every active member may display.
create or replace function private.can_sign_object(p_user uuid, p_bucket text, p_path text) returns boolean
language sql stable security definer set search_path = '' as $$
  select p_user is not null
     and p_bucket = 'vorameline-content-resources'
     and exists (select 1 from storage.objects o where o.bucket_id = p_bucket and o.name = p_path)
     and (
       coalesce((private.capabilities(p_user) ->> 'canEdit')::boolean, false)
       or exists (
         select 1
           from public.contents c
           join public.content_resources r on r.content_id = c.id and r.version_number = c.active_version
          where r.location_type = 'storage'
            and r.storage_path = p_path
            and private.can_read_content(p_user, c.id)
       )
       or (
         private.is_active_member(p_user)
         and (
           exists (select 1 from public.shared_icons s where s.status = 'published' and s.storage_path = p_path)
           or exists (select 1 from public.shared_images s where s.status = 'published' and s.storage_path = p_path)
         )
       )
     )
$$;

-- A file an icon or image uses is never removed while that asset exists.
create or replace function private.can_remove_object(p_user uuid, p_bucket text, p_path text) returns boolean
language sql stable security definer set search_path = '' as $$
  select p_bucket = 'vorameline-content-resources'
     and coalesce((private.capabilities(p_user) ->> 'canEdit')::boolean, false)
     and (private.is_own_upload_path(p_user, p_path) or coalesce((private.capabilities(p_user) ->> 'isAdmin')::boolean, false))
     and not exists (select 1 from public.content_resources r where r.location_type = 'storage' and r.storage_path = p_path)
     and not exists (select 1 from public.shared_icons s where s.storage_path = p_path)
     and not exists (select 1 from public.shared_images s where s.storage_path = p_path)
$$;

revoke all on all functions in schema private from public;

revoke execute on function
  public.get_active_official_practices(),
  public.get_active_shared_icons(),
  public.get_active_shared_images()
from public, anon, authenticated, service_role;
grant execute on function
  public.get_active_official_practices(),
  public.get_active_shared_icons(),
  public.get_active_shared_images()
to authenticated;
