-- Access administration: the administrator's dashboard and profile changes,
-- plus the checks every writing function makes: an administrator role, and a
-- program recent enough for the compatibility policy.

-- Semantic versions compared as the program compares them: major, minor and
-- patch as numbers; a pre-release ranks below its release. -1, 0 or 1.
create or replace function private.compare_versions(a text, b text) returns integer
language plpgsql immutable set search_path = '' as $$
declare
  pattern constant text := '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(?:-([0-9A-Za-z.-]+))?(?:\+[0-9A-Za-z.-]+)?$';
  pa text[] := regexp_match(a, pattern);
  pb text[] := regexp_match(b, pattern);
  core_a numeric[];
  core_b numeric[];
begin
  if pa is null or pb is null then
    raise exception 'invalid version: %', case when pa is null then a else b end;
  end if;
  core_a := array[pa[1]::numeric, pa[2]::numeric, pa[3]::numeric];
  core_b := array[pb[1]::numeric, pb[2]::numeric, pb[3]::numeric];
  if core_a <> core_b then
    return case when core_a < core_b then -1 else 1 end;
  end if;
  if pa[4] is not distinct from pb[4] then return 0; end if;
  if pa[4] is null then return 1; end if;
  if pb[4] is null then return -1; end if;
  return case when pa[4] < pb[4] then -1 else 1 end;
end
$$;

-- Refuses a call from a program older than the policy allows for this kind
-- of call ('write' or 'admin'), or one that does not say its version.
create or replace function private.require_client_version(p_kind text) returns void
language plpgsql stable security definer set search_path = '' as $$
declare
  headers jsonb := coalesce(nullif(current_setting('request.headers', true), '')::jsonb, '{}');
  version text := nullif(btrim(headers ->> 'x-quillore-client-version'), '');
  policy public.client_compatibility_policies;
  minimum text;
begin
  if version is null then
    raise exception 'legacy client without version header';
  end if;
  select * into policy from public.client_compatibility_policies
   where channel = case when headers ->> 'x-quillore-client-channel' = 'dev' then 'dev' else 'stable' end;
  minimum := case p_kind when 'admin' then policy.min_admin_version else policy.min_write_version end;
  if version !~ '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
     or private.compare_versions(version, minimum) < 0
     or private.compare_versions(version, policy.hard_min_version) < 0 then
    raise exception 'client update required';
  end if;
end
$$;

-- The signed-in caller when they hold the administrator role on an active profile.
create or replace function private.require_admin() returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  uid uuid := private.require_member();
begin
  if not coalesce((private.capabilities(uid) ->> 'isAdmin')::boolean, false) then
    raise exception 'editorial role required: admin' using errcode = '42501';
  end if;
  return uid;
end
$$;

revoke all on all functions in schema private from public;

create or replace function public.get_access_admin_dashboard() returns jsonb
language plpgsql stable security definer set search_path = '' as $$
begin
  perform private.require_admin();
  return jsonb_build_object(
    'profiles', coalesce((
      select jsonb_agg(jsonb_build_object(
        'id', p.id, 'email', p.email, 'displayName', p.display_name, 'status', p.status,
        'updatedAt', private.iso(p.updated_at)
      ) order by lower(p.email))
      from public.profiles p), '[]'::jsonb),
    'groups', coalesce((
      select jsonb_agg(jsonb_build_object(
        'id', g.id, 'name', g.name, 'description', g.description, 'archived', g.archived,
        'updatedAt', private.iso(g.updated_at)
      ) order by lower(g.name))
      from public.access_groups g), '[]'::jsonb),
    'memberships', coalesce((
      select jsonb_agg(jsonb_build_object('groupId', m.group_id, 'userId', m.user_id) order by m.group_id, m.user_id)
      from public.access_group_members m), '[]'::jsonb),
    'contents', coalesce((
      select jsonb_agg(jsonb_build_object(
        'id', c.id,
        'title', coalesce(v.title, c.id),
        'mode', c.visibility,
        'directUserIds', coalesce((select jsonb_agg(u.user_id order by u.user_id) from public.content_access_users u where u.content_id = c.id), '[]'::jsonb),
        'groupIds', coalesce((select jsonb_agg(g.group_id order by g.group_id) from public.content_access_groups g where g.content_id = c.id), '[]'::jsonb)
      ) order by c.id)
      from public.contents c
      left join public.content_versions v on v.content_id = c.id and v.version_number = c.active_version), '[]'::jsonb)
  );
end
$$;

create or replace function public.admin_update_access_profile(p_user_id uuid, p_display_name text, p_status text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_admin();
begin
  perform private.require_client_version('admin');
  if p_status not in ('active', 'suspended') then
    raise exception 'invalid profile status: %', p_status;
  end if;
  -- An administrator who suspended themselves could not undo it.
  if p_user_id = uid and p_status = 'suspended' then
    raise exception 'cannot suspend own profile';
  end if;
  update public.profiles
     set display_name = btrim(coalesce(p_display_name, '')), status = p_status, updated_at = now()
   where id = p_user_id;
  if not found then
    raise exception 'profile not found';
  end if;
end
$$;

revoke execute on function
  public.get_access_admin_dashboard(),
  public.admin_update_access_profile(uuid, text, text)
from public, anon, authenticated, service_role;
grant execute on function public.get_access_admin_dashboard() to authenticated;
grant execute on function public.admin_update_access_profile(uuid, text, text) to authenticated;
