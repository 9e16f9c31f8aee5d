-- Access groups and content access for administrators: creating, renaming
-- and archiving groups, choosing their members, and setting who may read a
-- content. Each function checks its caller itself (an active administrator,
-- then a program recent enough for administration) and bounds everything it
-- stores, so a caller cannot grow the tables without limit.

-- ---------------------------------------------------------------- guards

-- Texts are stored trimmed, so the unique index on lower(btrim(name))
-- compares group names as a person reads them: without surrounding blanks,
-- in any case.
create or replace function private.trimmed_text_at_most(p_value text, p_label text, p_limit integer) returns text
language plpgsql immutable set search_path = '' as $$
declare
  trimmed text := btrim(coalesce(p_value, ''), E' \t\r\n');
begin
  if length(trimmed) > p_limit then
    raise exception '% is too long (at most % characters)', p_label, p_limit;
  end if;
  return trimmed;
end
$$;

create or replace function private.access_group_name(p_name text) returns text
language plpgsql immutable set search_path = '' as $$
declare
  trimmed text := private.trimmed_text_at_most(p_name, 'access group name', 120);
begin
  if trimmed = '' then
    raise exception 'access group name is required';
  end if;
  return trimmed;
end
$$;

revoke all on all functions in schema private from public;

-- ---------------------------------------------------------------- groups

-- Answers the new group's id.
create or replace function public.admin_create_access_group(p_name text, p_description text) returns text
language plpgsql security definer set search_path = '' as $$
declare
  group_name text;
  group_description text;
  group_id text;
begin
  perform private.require_admin();
  perform private.require_client_version('admin');
  group_name := private.access_group_name(p_name);
  group_description := private.trimmed_text_at_most(p_description, 'access group description', 1000);
  -- The unique index decides, so two administrators creating the same name
  -- at once cannot both succeed.
  begin
    insert into public.access_groups (name, description) values (group_name, group_description)
    returning id into group_id;
  exception when unique_violation then
    raise exception 'access group name already exists';
  end;
  return group_id;
end
$$;

-- p_archived null keeps the group's current state.
create or replace function public.admin_update_access_group(
  p_group_id text, p_name text, p_description text, p_archived boolean
) returns void
language plpgsql security definer set search_path = '' as $$
declare
  group_name text;
  group_description text;
begin
  perform private.require_admin();
  perform private.require_client_version('admin');
  perform private.require_short_text(p_group_id, 'access group id');
  group_name := private.access_group_name(p_name);
  group_description := private.trimmed_text_at_most(p_description, 'access group description', 1000);
  begin
    update public.access_groups
       set name = group_name, description = group_description,
           archived = coalesce(p_archived, archived), updated_at = now()
     where id = p_group_id;
  exception when unique_violation then
    raise exception 'access group name already exists';
  end;
  if not found then
    raise exception 'access group not found';
  end if;
end
$$;

-- Idempotent: adding a member twice or removing a non-member changes nothing.
create or replace function public.admin_set_group_membership(p_group_id text, p_user_id uuid, p_enabled boolean) returns void
language plpgsql security definer set search_path = '' as $$
begin
  perform private.require_admin();
  perform private.require_client_version('admin');
  perform private.require_short_text(p_group_id, 'access group id');
  if p_enabled is null then
    raise exception 'enabled must be true or false';
  end if;
  if not exists (select 1 from public.access_groups g where g.id = p_group_id) then
    raise exception 'access group not found';
  end if;
  if not exists (select 1 from public.profiles p where p.id = p_user_id) then
    raise exception 'profile not found';
  end if;
  if p_enabled then
    insert into public.access_group_members (group_id, user_id) values (p_group_id, p_user_id)
    on conflict do nothing;
  else
    delete from public.access_group_members m where m.group_id = p_group_id and m.user_id = p_user_id;
  end if;
end
$$;

-- ---------------------------------------------------------------- content access

-- Sets the visibility and replaces both grant lists. The lists are kept as
-- sent even for a content open to every member, so switching back to
-- restricted restores them. Every id is checked before anything changes.
create or replace function public.admin_set_content_access(
  p_content_id text, p_visibility text, p_user_ids uuid[], p_group_ids text[]
) returns void
language plpgsql security definer set search_path = '' as $$
declare
  user_ids uuid[] := coalesce(p_user_ids, '{}');
  group_ids text[] := coalesce(p_group_ids, '{}');
begin
  perform private.require_admin();
  perform private.require_client_version('admin');
  perform private.require_short_text(p_content_id, 'content id');
  if p_visibility is null or p_visibility not in ('all_authenticated', 'restricted') then
    raise exception 'invalid visibility: %', coalesce(left(p_visibility, 40), 'none');
  end if;
  -- Both lists are stored per content: past this many entries a call is refused.
  if cardinality(user_ids) > 10000 then
    raise exception 'too many user ids (at most 10000)';
  end if;
  if cardinality(group_ids) > 10000 then
    raise exception 'too many access group ids (at most 10000)';
  end if;
  perform private.require_short_text(g, 'access group id') from unnest(group_ids) as g;
  -- Locked so that two administrators editing one content apply one after the other.
  perform 1 from public.contents c where c.id = p_content_id for update;
  if not found then
    raise exception 'content not found';
  end if;
  if exists (select 1 from unnest(user_ids) as u
              where u is null or not exists (select 1 from public.profiles p where p.id = u)) then
    raise exception 'profile not found';
  end if;
  if exists (select 1 from unnest(group_ids) as g
              where g is null or not exists (select 1 from public.access_groups ag where ag.id = g)) then
    raise exception 'access group not found';
  end if;

  update public.contents set visibility = p_visibility, updated_at = now() where id = p_content_id;
  delete from public.content_access_users a where a.content_id = p_content_id and a.user_id <> all (user_ids);
  insert into public.content_access_users (content_id, user_id)
  select distinct p_content_id, u from unnest(user_ids) as u
  on conflict do nothing;
  delete from public.content_access_groups a where a.content_id = p_content_id and a.group_id <> all (group_ids);
  insert into public.content_access_groups (content_id, group_id)
  select distinct p_content_id, g from unnest(group_ids) as g
  on conflict do nothing;
end
$$;

revoke execute on function
  public.admin_create_access_group(text, text),
  public.admin_update_access_group(text, text, text, boolean),
  public.admin_set_group_membership(text, uuid, boolean),
  public.admin_set_content_access(text, text, uuid[], text[])
from public, anon, authenticated, service_role;
grant execute on function
  public.admin_create_access_group(text, text),
  public.admin_update_access_group(text, text, text, boolean),
  public.admin_set_group_membership(text, uuid, boolean),
  public.admin_set_content_access(text, text, uuid[], text[])
to authenticated;
