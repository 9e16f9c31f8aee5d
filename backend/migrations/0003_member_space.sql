-- The member's space: profiles and editorial roles, access groups, the
-- published library, and the compatibility policy, with the first functions
-- the program calls at sign-in and when it builds the library.
--
-- Tables are reached only through functions: no role gets table rights, and
-- row level security is on without policies, so even where a platform grants
-- table rights by default nothing is readable directly. The functions are
-- SECURITY DEFINER with an empty search_path (every name qualified), take
-- the caller from request.jwt.claims, and are executable only by the roles
-- granted below.

create schema if not exists private;
revoke all on schema private from public;

-- ---------------------------------------------------------------- callers

-- '' rather than NULL is what a connection reports once a transaction that
-- set the claims has ended, hence the nullif.
create or replace function private.caller_id() returns uuid
language sql stable set search_path = '' as $$
  select nullif(nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub', '')::uuid
$$;

-- The signed-in caller, or refusal with the permission error (HTTP 401/403).
create or replace function private.require_member() returns uuid
language plpgsql stable set search_path = '' as $$
declare
  uid uuid := private.caller_id();
begin
  if uid is null then
    raise exception 'sign-in required' using errcode = '42501';
  end if;
  return uid;
end
$$;

create or replace function private.iso(value timestamptz) returns text
language sql immutable set search_path = '' as $$
  select to_char(value at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
$$;

-- ---------------------------------------------------------------- profiles

create table if not exists public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  email text not null default '',
  display_name text not null default '',
  status text not null default 'active' check (status in ('active', 'suspended')),
  updated_at timestamptz not null default now()
);

-- Roles are rows rather than flags so the administration can grant and
-- revoke them one by one; publisher implies editor, admin implies both.
create table if not exists public.editorial_roles (
  user_id uuid not null references public.profiles (id) on delete cascade,
  role text not null check (role in ('editor', 'publisher', 'admin')),
  granted_at timestamptz not null default now(),
  primary key (user_id, role)
);

-- Every account gets its profile when it is created, and keeps its address in step.
create or replace function private.sync_profile() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  insert into public.profiles (id, email) values (new.id, new.email)
  on conflict (id) do update set email = excluded.email, updated_at = now()
  where public.profiles.email is distinct from excluded.email;
  return new;
end
$$;
drop trigger if exists sync_profile on auth.users;
create trigger sync_profile after insert or update of email on auth.users
  for each row execute function private.sync_profile();

-- ---------------------------------------------------------------- access groups

create table if not exists public.access_groups (
  id text primary key default gen_random_uuid()::text,
  name text not null check (btrim(name) <> ''),
  description text not null default '',
  archived boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index if not exists access_groups_name_key on public.access_groups (lower(btrim(name)));

create table if not exists public.access_group_members (
  group_id text not null references public.access_groups (id) on delete cascade,
  user_id uuid not null references public.profiles (id) on delete cascade,
  primary key (group_id, user_id)
);

-- ---------------------------------------------------------------- library

create table if not exists public.content_categories (
  id text primary key check (id ~ '^[a-z0-9][a-z0-9_-]*$'),
  label text not null check (btrim(label) <> ''),
  description text not null default '',
  enabled boolean not null default true,
  sort_order integer not null default 100
);

create table if not exists public.contents (
  id text primary key check (id ~ '^[a-z0-9]+([._-][a-z0-9]+)*$'),
  kind text not null references public.content_categories (id),
  library_usage text not null default 'standalone' check (library_usage in ('standalone', 'component', 'both')),
  visibility text not null default 'all_authenticated' check (visibility in ('all_authenticated', 'restricted')),
  status text not null default 'published' check (status in ('published', 'archived')),
  -- NULL until the first publication.
  active_version integer,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.content_versions (
  content_id text not null references public.contents (id) on delete cascade,
  version_number integer not null check (version_number >= 1),
  version_label text not null check (version_label ~ '^[1-9][0-9]*\.[0-9]+\.[0-9]+$'),
  title text not null check (btrim(title) <> ''),
  description text not null default '',
  library_categories jsonb not null default '[]' check (jsonb_typeof(library_categories) = 'array'),
  library_tags text[] not null default '{}',
  library_deities text[] not null default '{}',
  update_importance text not null default 'new' check (update_importance in ('new', 'critical', 'content', 'minor')),
  update_note text not null default '',
  published_at timestamptz not null default now(),
  primary key (content_id, version_number)
);

-- Deferred so a content and its first version can be written in either order.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conname = 'contents_active_version_fkey') then
    alter table public.contents add constraint contents_active_version_fkey
      foreign key (id, active_version) references public.content_versions (content_id, version_number)
      deferrable initially deferred;
  end if;
end
$$;

create table if not exists public.content_resources (
  content_id text not null,
  version_number integer not null,
  resource_id text not null check (btrim(resource_id) <> ''),
  resource_key text not null check (btrim(resource_key) <> ''),
  kind text not null default 'structured_text',
  role text not null default 'attachment',
  title text not null default '',
  is_primary boolean not null default false,
  download_allowed boolean,
  offline_policy text not null default 'optional' check (offline_policy in ('automatic', 'optional', 'online_only')),
  byte_size bigint not null default 0 check (byte_size >= 0),
  mime_type text not null default '',
  sha256 text check (sha256 ~ '^[0-9a-f]{64}$'),
  location_type text not null default 'storage' check (location_type in ('storage', 'external')),
  storage_path text,
  external_url text,
  position integer not null default 0,
  primary key (content_id, version_number, resource_key),
  unique (content_id, version_number, resource_id),
  foreign key (content_id, version_number) references public.content_versions (content_id, version_number) on delete cascade,
  -- A stored file is only usable with its path and digest; a link with its URL.
  check (
    (location_type = 'storage' and storage_path is not null and sha256 is not null and byte_size > 0)
    or (location_type = 'external' and external_url is not null)
  )
);
create unique index if not exists content_resources_one_primary on public.content_resources (content_id, version_number) where is_primary;
create index if not exists content_resources_storage_path_idx on public.content_resources (storage_path) where storage_path is not null;

-- Who may read a restricted content: named members, and members of its groups.
create table if not exists public.content_access_users (
  content_id text not null references public.contents (id) on delete cascade,
  user_id uuid not null references public.profiles (id) on delete cascade,
  primary key (content_id, user_id)
);
create table if not exists public.content_access_groups (
  content_id text not null references public.contents (id) on delete cascade,
  group_id text not null references public.access_groups (id) on delete cascade,
  primary key (content_id, group_id)
);

-- ---------------------------------------------------------------- compatibility

create table if not exists public.client_compatibility_policies (
  channel text primary key check (channel in ('dev', 'stable')),
  recommended_version text not null,
  min_online_version text not null,
  min_write_version text not null,
  min_admin_version text not null,
  hard_min_version text not null,
  message text not null default '',
  updated_at timestamptz not null default now(),
  check (
    recommended_version ~ '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
    and min_online_version ~ '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
    and min_write_version ~ '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
    and min_admin_version ~ '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
    and hard_min_version ~ '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
  )
);

-- A policy must exist for the program to start; these let every build in
-- use run until an operator tightens them.
insert into public.client_compatibility_policies
  (channel, recommended_version, min_online_version, min_write_version, min_admin_version, hard_min_version)
values
  ('dev', '0.16.3', '0.1.0', '0.1.0', '0.1.0', '0.1.0'),
  ('stable', '0.16.3', '0.1.0', '0.1.0', '0.1.0', '0.1.0')
on conflict (channel) do nothing;

-- ---------------------------------------------------------------- table rights

do $$
declare
  t text;
begin
  foreach t in array array[
    'profiles', 'editorial_roles', 'access_groups', 'access_group_members', 'content_categories',
    'contents', 'content_versions', 'content_resources', 'content_access_users', 'content_access_groups',
    'client_compatibility_policies'
  ] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on table public.%I from public, anon, authenticated, service_role', t);
  end loop;
end
$$;

-- ---------------------------------------------------------------- access rules

create or replace function private.is_active_member(p_user uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.profiles p where p.id = p_user and p.status = 'active')
$$;

-- The one rule for who reads a content, used by the catalogue and, later,
-- by URL signing: an active profile, a published content, and for a
-- restricted one a direct grant or a live (non-archived) group. Suspension wins.
create or replace function private.can_read_content(p_user uuid, p_content_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select private.is_active_member(p_user) and exists (
    select 1
      from public.contents c
     where c.id = p_content_id
       and c.status = 'published'
       and c.active_version is not null
       and (
         c.visibility = 'all_authenticated'
         or exists (select 1 from public.content_access_users u where u.content_id = c.id and u.user_id = p_user)
         or exists (
           select 1
             from public.content_access_groups cg
             join public.access_groups g on g.id = cg.group_id and not g.archived
             join public.access_group_members m on m.group_id = g.id and m.user_id = p_user
            where cg.content_id = c.id
         )
       )
  )
$$;

create or replace function private.capabilities(p_user uuid) returns jsonb
language sql stable security definer set search_path = '' as $$
  -- A suspended profile keeps its roles on record but may use none of them.
  select jsonb_build_object(
    'canEdit', coalesce(bool_or(r.role in ('editor', 'publisher', 'admin')), false),
    'canPublish', coalesce(bool_or(r.role in ('publisher', 'admin')), false),
    'isAdmin', coalesce(bool_or(r.role = 'admin'), false)
  )
  from public.editorial_roles r
  where r.user_id = p_user and private.is_active_member(p_user)
$$;

revoke all on all functions in schema private from public;

-- ---------------------------------------------------------------- functions

create or replace function public.get_client_compatibility(p_channel text default 'stable') returns jsonb
language plpgsql stable security definer set search_path = '' as $$
declare
  policy public.client_compatibility_policies;
begin
  -- Any channel the server does not know reads as stable, as the program does.
  select * into policy from public.client_compatibility_policies
   where channel = case when p_channel = 'dev' then 'dev' else 'stable' end;
  if not found then
    raise exception 'no compatibility policy for channel %', coalesce(p_channel, 'stable');
  end if;
  return jsonb_build_object(
    'channel', policy.channel,
    'recommendedVersion', policy.recommended_version,
    'minOnlineVersion', policy.min_online_version,
    'minWriteVersion', policy.min_write_version,
    'minAdminVersion', policy.min_admin_version,
    'hardMinVersion', policy.hard_min_version,
    'message', policy.message,
    'updatedAt', private.iso(policy.updated_at)
  );
end
$$;

create or replace function public.get_my_access_profile() returns jsonb
language sql stable security definer set search_path = '' as $$
  select jsonb_build_object(
    'id', p.id,
    'email', p.email,
    'displayName', p.display_name,
    'updatedAt', private.iso(p.updated_at),
    'status', p.status
  )
  from public.profiles p
  where p.id = private.require_member()
$$;

-- Also answered without a session (all false), so the program can ask before sign-in.
create or replace function public.get_my_editorial_capabilities() returns jsonb
language sql stable security definer set search_path = '' as $$
  select private.capabilities(private.caller_id())
$$;

-- One row per resource of the active version of every content the caller may read.
create or replace function public.get_active_catalogue_binary() returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'content_id', c.id,
      'title', v.title,
      'description', v.description,
      'kind', c.kind,
      'category_label', cat.label,
      'library_usage', c.library_usage,
      'library_categories', v.library_categories,
      'library_tags', to_jsonb(v.library_tags),
      'library_deities', to_jsonb(v.library_deities),
      'version_number', v.version_number,
      'version_label', v.version_label,
      'published_at', private.iso(v.published_at),
      'update_importance', v.update_importance,
      'update_note', v.update_note,
      'resource_id', r.resource_id,
      'resource_key', r.resource_key,
      'resource_kind', r.kind,
      'resource_role', r.role,
      'resource_title', r.title,
      'is_primary', r.is_primary,
      'download_allowed', r.download_allowed,
      'offline_policy', r.offline_policy,
      'byte_size', r.byte_size,
      'mime_type', r.mime_type,
      'sha256', r.sha256,
      'location_type', r.location_type,
      'storage_path', r.storage_path,
      'external_url', r.external_url
    ) order by cat.sort_order, v.title, c.id, r.position, r.resource_key), '[]'::jsonb)
  from public.contents c
  join public.content_versions v on v.content_id = c.id and v.version_number = c.active_version
  join public.content_categories cat on cat.id = c.kind
  join public.content_resources r on r.content_id = v.content_id and r.version_number = v.version_number
  where private.can_read_content(private.require_member(), c.id)
$$;

revoke execute on function
  public.get_client_compatibility(text),
  public.get_my_access_profile(),
  public.get_my_editorial_capabilities(),
  public.get_active_catalogue_binary()
from public, anon, authenticated, service_role;

grant execute on function public.get_client_compatibility(text) to anon, authenticated, service_role;
grant execute on function public.get_my_editorial_capabilities() to anon, authenticated;
grant execute on function public.get_my_access_profile() to authenticated;
grant execute on function public.get_active_catalogue_binary() to authenticated;
