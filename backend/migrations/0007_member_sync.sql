-- The member's own data kept on the server: categories of the library,
-- library preferences (favourites) with a revision, the keep-offline change
-- feed, and content acknowledgements.

-- A write in a format this server does not know is refused rather than stored
-- half-understood. Current version of every synced format: 1.
create or replace function private.require_format_version(p_version integer) returns void
language plpgsql immutable set search_path = '' as $$
begin
  if p_version is distinct from 1 then
    raise exception 'unsupported format version';
  end if;
end
$$;

-- ---------------------------------------------------------------- categories

create or replace function public.get_content_categories() returns jsonb
language sql stable security definer set search_path = '' as $$
  -- Disabled ones too: the editors' page lists them; the library hides them.
  select coalesce(jsonb_agg(jsonb_build_object(
      'id', c.id, 'label', c.label, 'description', c.description, 'enabled', c.enabled, 'sort_order', c.sort_order
    ) order by c.sort_order, c.label, c.id), '[]'::jsonb)
  from public.content_categories c
  where private.require_member() is not null
$$;

-- ---------------------------------------------------------------- library preferences

create table if not exists public.user_library_preferences (
  user_id uuid primary key references public.profiles (id) on delete cascade,
  revision integer not null check (revision >= 1),
  preferences jsonb not null,
  updated_at timestamptz not null default now()
);

create or replace function public.get_user_library_preferences() returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(
    (select jsonb_build_object('exists', true, 'revision', p.revision, 'preferences', p.preferences)
       from public.user_library_preferences p where p.user_id = uid),
    jsonb_build_object('exists', false, 'revision', 0, 'preferences', null))
  from (select private.require_member() as uid) caller
$$;

-- Compare-and-increment: a write based on an older read is refused, so two
-- devices never overwrite each other's favourites unknowingly.
create or replace function public.set_user_library_preferences(
  p_preferences jsonb, p_expected_revision integer, p_format_version integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_member();
  saved public.user_library_preferences;
begin
  perform private.require_client_version('write');
  perform private.require_format_version(p_format_version);
  if jsonb_typeof(p_preferences) is distinct from 'object'
     or p_preferences ->> 'schema' is distinct from 'vorameline.library-preferences'
     or jsonb_typeof(p_preferences -> 'favorites') is distinct from 'array' then
    raise exception 'invalid library preferences document';
  end if;
  if p_preferences -> 'version' is distinct from '1'::jsonb then
    raise exception 'unsupported format version';
  end if;
  if coalesce(p_expected_revision, 0) = 0 then
    insert into public.user_library_preferences (user_id, revision, preferences)
    values (uid, 1, p_preferences)
    on conflict (user_id) do nothing
    returning * into saved;
  else
    update public.user_library_preferences
       set revision = revision + 1, preferences = p_preferences, updated_at = now()
     where user_id = uid and revision = p_expected_revision
    returning * into saved;
  end if;
  if saved is null then
    raise exception 'stale library preferences revision';
  end if;
  return jsonb_build_object('exists', true, 'revision', saved.revision, 'preferences', saved.preferences);
end
$$;

-- ---------------------------------------------------------------- keep-offline feed

-- Append-only; the cursor is the feed order. A mutation id identifies one
-- push, so a device resending after a lost answer changes nothing.
create table if not exists public.user_sync_changes (
  cursor bigserial primary key,
  user_id uuid not null references public.profiles (id) on delete cascade,
  entity_type text not null check (entity_type = 'resourceKeepOffline'),
  entity_id text not null,
  operation text not null check (operation in ('upsert', 'delete')),
  value jsonb,
  device_id text,
  mutation_id uuid not null,
  created_at timestamptz not null default now(),
  unique (user_id, mutation_id)
);
create index if not exists user_sync_changes_user_cursor_idx on public.user_sync_changes (user_id, cursor);

create or replace function private.change_json(c public.user_sync_changes) returns jsonb
language sql immutable set search_path = '' as $$
  select jsonb_build_object(
    'cursor', c.cursor::text, 'entityType', c.entity_type, 'entityId', c.entity_id,
    'operation', c.operation, 'value', c.value, 'deviceId', c.device_id)
$$;

create or replace function public.pull_user_sync_changes(p_after_cursor text default null, p_limit integer default 100)
returns jsonb
language plpgsql stable security definer set search_path = '' as $$
declare
  uid uuid := private.require_member();
  after_cursor bigint;
  page jsonb;
  last_cursor bigint;
begin
  if p_after_cursor is not null and (p_after_cursor !~ '^[0-9]{1,18}$') then
    raise exception 'invalid sync cursor';
  end if;
  if p_limit is null or p_limit < 1 or p_limit > 1000 then
    raise exception 'invalid sync limit';
  end if;
  after_cursor := coalesce(p_after_cursor::bigint, 0);
  select coalesce(jsonb_agg(private.change_json(c) order by c.cursor), '[]'::jsonb), max(c.cursor)
    into page, last_cursor
    from (select * from public.user_sync_changes s
           where s.user_id = uid and s.cursor > after_cursor
           order by s.cursor limit p_limit) c;
  -- An empty page answers the cursor asked (or "0"), so the client stops.
  return jsonb_build_object('changes', page, 'nextCursor', coalesce(last_cursor, after_cursor)::text);
end
$$;

create or replace function private.append_keep_offline(
  p_resource_id text, p_value jsonb, p_mutation_id uuid, p_device_id text, p_format_version integer
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_member();
  change public.user_sync_changes;
begin
  perform private.require_client_version('write');
  perform private.require_format_version(p_format_version);
  if p_mutation_id is null then
    raise exception 'mutation id required';
  end if;
  if nullif(btrim(p_resource_id), '') is null then
    raise exception 'resource not found';
  end if;
  -- Keeping a file offline needs a resource the member may read; clearing does not.
  if p_value is not null and not exists (
    select 1 from public.contents c
      join public.content_resources r on r.content_id = c.id and r.version_number = c.active_version
     where r.resource_id = p_resource_id and private.can_read_content(uid, c.id)
  ) then
    raise exception 'resource not found';
  end if;
  insert into public.user_sync_changes (user_id, entity_type, entity_id, operation, value, device_id, mutation_id)
  values (uid, 'resourceKeepOffline', p_resource_id, case when p_value is null then 'delete' else 'upsert' end,
          p_value, nullif(btrim(p_device_id), ''), p_mutation_id)
  on conflict (user_id, mutation_id) do nothing
  returning * into change;
  if change is null then
    select * into change from public.user_sync_changes where user_id = uid and mutation_id = p_mutation_id;
  end if;
  return private.change_json(change);
end
$$;

create or replace function public.set_resource_keep_offline_v2(
  p_resource_id text, p_keep_offline boolean, p_mutation_id uuid, p_device_id text default null, p_format_version integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
begin
  if p_keep_offline is null then
    raise exception 'keep offline choice required';
  end if;
  return private.append_keep_offline(p_resource_id, jsonb_build_object('keepOffline', p_keep_offline), p_mutation_id, p_device_id, p_format_version);
end
$$;

create or replace function public.reset_resource_keep_offline_v2(
  p_resource_id text, p_mutation_id uuid, p_device_id text default null, p_format_version integer default null
) returns jsonb
language sql security definer set search_path = '' as $$
  select private.append_keep_offline(p_resource_id, null, p_mutation_id, p_device_id, p_format_version)
$$;

-- ---------------------------------------------------------------- acknowledgements

create table if not exists public.content_acknowledgements (
  user_id uuid not null references public.profiles (id) on delete cascade,
  content_id text not null references public.contents (id) on delete cascade,
  version_number integer not null,
  version_label text not null,
  last_device_id text,
  updated_at timestamptz not null default now(),
  primary key (user_id, content_id)
);

-- Merges the device's list into the account's: per content the highest
-- published version wins; labels that are not versions of the content are ignored.
create or replace function public.reconcile_content_acknowledgements(
  p_acknowledgements jsonb, p_device_id text default null, p_format_version integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_member();
begin
  if jsonb_typeof(p_acknowledgements) is distinct from 'array' then
    raise exception 'invalid acknowledgements list';
  end if;
  if jsonb_array_length(p_acknowledgements) > 0 then
    perform private.require_client_version('write');
    perform private.require_format_version(p_format_version);
    insert into public.content_acknowledgements as a (user_id, content_id, version_number, version_label, last_device_id)
    select distinct on (v.content_id) uid, v.content_id, v.version_number, v.version_label, nullif(btrim(p_device_id), '')
      from jsonb_array_elements(p_acknowledgements) e
      join public.content_versions v
        on v.content_id = e ->> 'contentId' and v.version_label = btrim(e ->> 'versionLabel')
     where jsonb_typeof(e) = 'object' and private.can_read_content(uid, v.content_id)
     order by v.content_id, v.version_number desc
    on conflict (user_id, content_id) do update
      set version_number = excluded.version_number, version_label = excluded.version_label,
          last_device_id = excluded.last_device_id, updated_at = now()
      where excluded.version_number > a.version_number;
  end if;
  return jsonb_build_object('acknowledgements', coalesce((
    select jsonb_agg(jsonb_build_object(
      'contentId', a.content_id, 'versionNumber', a.version_number, 'versionLabel', a.version_label,
      'updatedAt', private.iso(a.updated_at), 'lastDeviceId', a.last_device_id) order by a.content_id)
    from public.content_acknowledgements a where a.user_id = uid), '[]'::jsonb));
end
$$;

-- ---------------------------------------------------------------- rights

do $$
declare
  t text;
begin
  foreach t in array array['user_library_preferences', 'user_sync_changes', 'content_acknowledgements'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on table public.%I from public, anon, authenticated, service_role', t);
  end loop;
end
$$;
revoke all on sequence public.user_sync_changes_cursor_seq from public, anon, authenticated, service_role;
revoke all on all functions in schema private from public;

revoke execute on function
  public.get_content_categories(),
  public.get_user_library_preferences(),
  public.set_user_library_preferences(jsonb, integer, integer),
  public.pull_user_sync_changes(text, integer),
  public.set_resource_keep_offline_v2(text, boolean, uuid, text, integer),
  public.reset_resource_keep_offline_v2(text, uuid, text, integer),
  public.reconcile_content_acknowledgements(jsonb, text, integer)
from public, anon, authenticated, service_role;
grant execute on function
  public.get_content_categories(),
  public.get_user_library_preferences(),
  public.set_user_library_preferences(jsonb, integer, integer),
  public.pull_user_sync_changes(text, integer),
  public.set_resource_keep_offline_v2(text, boolean, uuid, text, integer),
  public.reset_resource_keep_offline_v2(text, uuid, text, integer),
  public.reconcile_content_acknowledgements(jsonb, text, integer)
to authenticated;
