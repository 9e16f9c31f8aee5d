-- Academy administration: the administrator's view of the whole academy,
-- saving paths, lessons, assessments and qualifications, granting and
-- revoking qualifications by hand, and the academy policy of a content.
-- Every function checks its caller (an active administrator, then a program
-- recent enough for administration), validates and bounds all it is sent,
-- and gives automatic qualifications to every member who now meets their
-- conditions once a definition has changed.
--
-- Grants keep their history: a revocation marks the grant inactive instead
-- of deleting it, and granting again adds a new grant. An administrator's
-- revocation also stands against automatic grants: a member whose grant of a
-- qualification was revoked gets it back only from an administrator.
--
-- Holding a qualification puts its holder in the qualification's access
-- group. Such memberships are told apart from those set by hand, so that
-- revoking the qualification (or changing its group) takes back only the
-- memberships qualifications gave, never one an administrator chose.

-- ---------------------------------------------------------------- grants and memberships

alter table public.academy_qualification_grants
  add column id text not null default gen_random_uuid()::text,
  add column active boolean not null default true,
  add column revoked_at timestamptz,
  add column granted_by uuid references public.profiles (id) on delete set null,
  add column revoked_by uuid references public.profiles (id) on delete set null,
  add constraint academy_qualification_grants_revoked check (active = (revoked_at is null));
alter table public.academy_qualification_grants drop constraint academy_qualification_grants_pkey;
alter table public.academy_qualification_grants add primary key (id);
-- One live grant per member and qualification; revoked ones pile up as history.
create unique index academy_qualification_grants_held
  on public.academy_qualification_grants (user_id, qualification_id) where active;
create index academy_qualification_grants_member on public.academy_qualification_grants (user_id, qualification_id);

-- Rows already there count as set by hand: nothing tells which ones a grant
-- gave, and keeping a membership is the safe side.
alter table public.access_group_members add column by_hand boolean not null default true;

create or replace function private.academy_qualification_held(p_user uuid, p_qualification_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.academy_qualification_grants g
     where g.user_id = p_user and g.qualification_id = p_qualification_id and g.active)
$$;

create or replace function private.academy_withholds(p_user uuid, p_content_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.academy_resource_policies rp
     where rp.content_id = p_content_id
       and (rp.qualification_id is null or not private.academy_qualification_held(p_user, rp.qualification_id)))
$$;

-- Brings the memberships qualifications give a member in line with the
-- grants they hold: adds the missing ones, removes those no held
-- qualification needs any more.
create or replace function private.academy_sync_group_memberships(p_user uuid) returns void
language sql security definer set search_path = '' as $$
  with needed as (
    select distinct q.access_group_id as group_id, g.user_id
      from public.academy_qualification_grants g
      join public.academy_qualifications q on q.id = g.qualification_id
     where g.active and q.access_group_id is not null and g.user_id = p_user
  ), added as (
    insert into public.access_group_members (group_id, user_id, by_hand)
    select n.group_id, n.user_id, false from needed n
    on conflict do nothing
  )
  delete from public.access_group_members m
   where not m.by_hand and m.user_id = p_user
     and not exists (select 1 from needed n where n.group_id = m.group_id and n.user_id = m.user_id)
$$;

-- Repeated because one grant can fulfil another qualification's condition.
-- A qualification the member ever had (held or revoked) is not given here.
create or replace function private.academy_grant_automatic(p_user uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  granted integer;
  rounds integer := 0;
begin
  loop
    insert into public.academy_qualification_grants (user_id, qualification_id, origin)
    select p_user, q.id, 'automatic'
      from public.academy_qualifications q
     where q.active and q.grant_mode = 'automatic'
       and not exists (
         select 1 from public.academy_qualification_grants g where g.user_id = p_user and g.qualification_id = q.id)
       and private.academy_eligible(p_user, q.id)
    on conflict do nothing;
    get diagnostics granted = row_count;
    rounds := rounds + 1;
    exit when granted = 0 or rounds >= 20;
  end loop;
  perform private.academy_sync_group_memberships(p_user);
end
$$;

-- After a definition changed: what members already did may now fulfil a
-- qualification, and a qualification's group may be another one.
create or replace function private.academy_grant_automatic_to_all() returns void
language plpgsql security definer set search_path = '' as $$
declare
  member uuid;
begin
  for member in select p.id from public.profiles p order by p.id loop
    perform private.academy_grant_automatic(member);
  end loop;
end
$$;

revoke all on all functions in schema private from public;

-- ---------------------------------------------------------------- reading definitions

-- The fields of each record as both the member's academy and the
-- administrator's dashboard show them; each adds its own on top.
create or replace function private.academy_path_fields(p public.academy_paths) returns jsonb
language sql stable set search_path = '' as $$
  select jsonb_build_object(
    'id', p.id, 'code', p.code, 'title', p.title, 'description', p.description, 'status', p.status,
    'sortOrder', p.sort_order)
$$;

create or replace function private.academy_lesson_fields(l public.academy_lessons) returns jsonb
language sql stable set search_path = '' as $$
  select jsonb_build_object(
    'id', l.id, 'pathId', l.path_id, 'code', l.code, 'title', l.title, 'summary', l.summary,
    'sortOrder', l.sort_order, 'status', l.status, 'contentReference', l.content_reference)
$$;

create or replace function private.academy_assessment_fields(a public.academy_assessments) returns jsonb
language sql stable set search_path = '' as $$
  select jsonb_build_object(
    'id', a.id, 'code', a.code, 'kind', a.kind, 'title', a.title, 'description', a.description,
    'pathId', a.path_id, 'lessonId', a.lesson_id, 'status', a.status, 'importance', a.importance,
    'passingPercent', a.passing_percent, 'version', a.version)
$$;

-- p_with_key adds isCorrect to each option: for administrators only.
create or replace function private.academy_questions_json(p_assessment_id text, p_with_key boolean) returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'id', q.id, 'prompt', q.prompt, 'explanation', q.explanation, 'points', q.points, 'sortOrder', q.sort_order,
      'options', coalesce((
        select jsonb_agg(jsonb_build_object('id', o.id, 'label', o.label, 'sortOrder', o.sort_order)
                         || case when p_with_key then jsonb_build_object('isCorrect', o.is_correct) else '{}'::jsonb end
                         order by o.sort_order, o.id)
        from public.academy_options o where o.question_id = q.id), '[]'::jsonb)) order by q.sort_order, q.id), '[]'::jsonb)
  from public.academy_questions q where q.assessment_id = p_assessment_id
$$;

create or replace function private.academy_qualification_json(q public.academy_qualifications) returns jsonb
language sql stable security definer set search_path = '' as $$
  select jsonb_build_object(
    'id', q.id, 'code', q.code, 'name', q.name, 'description', q.description, 'category', q.category,
    'active', q.active, 'grantMode', q.grant_mode, 'accessGroupId', q.access_group_id,
    'transmissionType', q.transmission_type, 'transmissionText', q.transmission_text,
    'transmissionPathId', q.transmission_path_id, 'transmissionAssessmentId', q.transmission_assessment_id,
    'conditions', coalesce((
      select jsonb_agg(jsonb_build_object(
        'id', c.id, 'type', c.type, 'pathId', c.path_id, 'assessmentId', c.assessment_id,
        'qualificationId', c.required_qualification_id, 'lessonId', c.lesson_id, 'sortOrder', c.sort_order)
        order by c.sort_order, c.id)
      from public.academy_qualification_conditions c where c.qualification_id = q.id), '[]'::jsonb))
$$;

revoke all on all functions in schema private from public;

create or replace function public.get_my_academy() returns jsonb
language sql stable security definer set search_path = '' as $$
  with caller as (select private.require_member() as uid)
  select jsonb_build_object(
    'paths', coalesce((
      select jsonb_agg(private.academy_path_fields(p) || jsonb_build_object(
        'completed', private.academy_path_completed(caller.uid, p.id),
        'prerequisites', coalesce((
          select jsonb_agg(jsonb_build_object(
            'pathId', pre.prerequisite_path_id, 'title', pp.title, 'mode', pre.mode,
            'completed', private.academy_path_completed(caller.uid, pre.prerequisite_path_id)) order by pp.sort_order, pp.title)
          from public.academy_path_prerequisites pre
          join public.academy_paths pp on pp.id = pre.prerequisite_path_id
          where pre.path_id = p.id), '[]'::jsonb),
        'lessons', coalesce((
          select jsonb_agg(private.academy_lesson_fields(l) || jsonb_build_object(
            'progress', case
              when lp.completed_at is not null then 'completed'
              when lp.user_id is not null then 'in_progress'
              else 'not_started' end,
            'completedAt', private.iso(lp.completed_at)) order by l.sort_order, l.title)
          from public.academy_lessons l
          left join public.academy_lesson_progress lp on lp.lesson_id = l.id and lp.user_id = caller.uid
          where l.path_id = p.id and l.status = 'published'), '[]'::jsonb),
        'assessments', coalesce((
          select jsonb_agg(jsonb_strip_nulls(private.academy_assessment_fields(a) || jsonb_build_object(
            'bestScore', (select max(t.score_percent) from public.academy_attempts t
                           where t.user_id = caller.uid and t.assessment_id = a.id),
            'passed', private.academy_assessment_passed(caller.uid, a.id)))
            -- Questions go in after the strip, which is only meant to drop a missing bestScore or lesson.
            -- No isCorrect: the answer key stays on the server.
            || jsonb_build_object('questions', private.academy_questions_json(a.id, false))
            order by a.code)
          from public.academy_assessments a
          where a.path_id = p.id and a.status = 'published'), '[]'::jsonb)
      ) order by p.sort_order, p.title)
      from public.academy_paths p
      where p.status = 'published'), '[]'::jsonb),
    'capsules', private.academy_capsules_json(),
    'qualifications', coalesce((
      select jsonb_agg(private.academy_qualification_json(q) || jsonb_build_object(
        'eligible', private.academy_eligible(caller.uid, q.id),
        'held', private.academy_qualification_held(caller.uid, q.id)) order by q.name)
      from public.academy_qualifications q
      where q.active), '[]'::jsonb),
    'lockedResources', private.academy_locked_json(caller.uid)
  )
  from caller
$$;

-- Definitions of every status, with the answer key; grants with their
-- history; who is eligible for what; and every content with its policy. A
-- content without a policy answers the values that would remove one if sent
-- back (locked, no qualification), so saving its form unchanged changes nothing.
create or replace function public.get_academy_admin_dashboard() returns jsonb
language plpgsql stable security definer set search_path = '' as $$
begin
  perform private.require_admin();
  return jsonb_build_object(
    'paths', coalesce((
      select jsonb_agg(private.academy_path_fields(p) order by p.sort_order, p.title, p.id)
      from public.academy_paths p), '[]'::jsonb),
    'lessons', coalesce((
      select jsonb_agg(private.academy_lesson_fields(l) order by p.sort_order, p.title, l.sort_order, l.title, l.id)
      from public.academy_lessons l join public.academy_paths p on p.id = l.path_id), '[]'::jsonb),
    'assessments', coalesce((
      select jsonb_agg(jsonb_strip_nulls(private.academy_assessment_fields(a))
                       || jsonb_build_object('questions', private.academy_questions_json(a.id, true)) order by a.code)
      from public.academy_assessments a), '[]'::jsonb),
    'qualifications', coalesce((
      select jsonb_agg(private.academy_qualification_json(q) order by q.name, q.id)
      from public.academy_qualifications q), '[]'::jsonb),
    'prerequisites', coalesce((
      select jsonb_agg(jsonb_build_object('pathId', pre.path_id, 'prerequisitePathId', pre.prerequisite_path_id, 'mode', pre.mode)
                       order by pre.path_id, pre.prerequisite_path_id)
      from public.academy_path_prerequisites pre), '[]'::jsonb),
    'grants', coalesce((
      select jsonb_agg(jsonb_strip_nulls(jsonb_build_object(
          'id', g.id, 'userId', g.user_id, 'qualificationId', g.qualification_id, 'grantedAt', private.iso(g.granted_at),
          'origin', g.origin, 'note', g.note, 'active', g.active, 'revokedAt', private.iso(g.revoked_at)))
        order by g.granted_at, g.id)
      from public.academy_qualification_grants g), '[]'::jsonb),
    'eligibilities', coalesce((
      select jsonb_agg(jsonb_build_object('userId', p.id, 'qualificationId', q.id) order by p.id, q.id)
      from public.profiles p cross join public.academy_qualifications q
      where private.academy_eligible(p.id, q.id)), '[]'::jsonb),
    'profiles', coalesce((
      select jsonb_agg(jsonb_build_object('id', p.id, 'displayName', p.display_name, 'email', p.email)
                       order by lower(p.email), p.id)
      from public.profiles p), '[]'::jsonb),
    'groups', coalesce((
      select jsonb_agg(jsonb_build_object('id', g.id, 'name', g.name, 'archived', g.archived) order by lower(g.name), g.id)
      from public.access_groups g), '[]'::jsonb),
    'resources', coalesce((
      select jsonb_agg(jsonb_build_object(
          'id', c.id, 'title', coalesce(v.title, c.id),
          'policy', jsonb_build_object(
            'mode', coalesce(rp.mode, 'locked'), 'qualification_id', rp.qualification_id,
            'path_type', coalesce(rp.path_type, 'academy'), 'user_message', coalesce(rp.user_message, ''),
            'path_id', rp.path_id, 'assessment_id', rp.assessment_id))
        order by c.id)
      from public.contents c
      left join public.content_versions v on v.content_id = c.id and v.version_number = c.active_version
      left join public.academy_resource_policies rp on rp.content_id = c.id), '[]'::jsonb)
  );
end
$$;

-- ---------------------------------------------------------------- reading what is sent

-- Each reads one member of an edited value. A missing member or JSON null
-- takes the default; anything of another type is refused, never converted.
create or replace function private.require_json_object(p_value jsonb, p_label text) returns void
language plpgsql immutable set search_path = '' as $$
begin
  if jsonb_typeof(p_value) is distinct from 'object' then
    raise exception '% must be a JSON object', p_label;
  end if;
end
$$;

-- Trimmed text of at most p_limit characters ('' when absent).
create or replace function private.json_text(
  p_value jsonb, p_key text, p_label text, p_limit integer, p_required boolean default false
) returns text
language plpgsql immutable set search_path = '' as $$
declare
  item jsonb := p_value -> p_key;
  result text;
begin
  if jsonb_typeof(item) not in ('string', 'null') then
    raise exception '% must be text', p_label;
  end if;
  result := private.trimmed_text_at_most(item #>> '{}', p_label, p_limit);
  if p_required and result = '' then
    raise exception '% is required', p_label;
  end if;
  return result;
end
$$;

-- An id, or null when absent or empty.
create or replace function private.json_id(p_value jsonb, p_key text, p_label text) returns text
language sql immutable set search_path = '' as $$
  select nullif(private.json_text(p_value, p_key, p_label, 200), '')
$$;

-- A stable code: a lower-case letter or digit, then lower-case letters, digits, "_" or "-".
create or replace function private.json_code(p_value jsonb, p_label text) returns text
language plpgsql immutable set search_path = '' as $$
declare
  code text := private.json_text(p_value, 'code', p_label || ' code', 80, true);
begin
  if code !~ '^[a-z0-9][a-z0-9_-]*$' then
    raise exception 'invalid % code: % (a lower-case letter or digit, then lower-case letters, digits, "_" or "-")', p_label, code;
  end if;
  return code;
end
$$;

create or replace function private.json_choice(
  p_value jsonb, p_key text, p_label text, p_choices text[], p_default text
) returns text
language plpgsql immutable set search_path = '' as $$
declare
  item jsonb := p_value -> p_key;
begin
  if item is null or item = 'null'::jsonb then
    return p_default;
  end if;
  if jsonb_typeof(item) <> 'string' or not (item #>> '{}' = any (p_choices)) then
    raise exception 'invalid %: %', p_label, left(item #>> '{}', 40);
  end if;
  return item #>> '{}';
end
$$;

create or replace function private.json_integer(
  p_value jsonb, p_key text, p_label text, p_default integer, p_min integer, p_max integer
) returns integer
language plpgsql immutable set search_path = '' as $$
declare
  item jsonb := p_value -> p_key;
  number numeric;
begin
  if item is null or item = 'null'::jsonb then
    return p_default;
  end if;
  if jsonb_typeof(item) = 'number' then
    number := (item #>> '{}')::numeric;
  end if;
  if number is null or number <> trunc(number) or number not between p_min and p_max then
    raise exception '% must be an integer from % to %', p_label, p_min, p_max;
  end if;
  return number::integer;
end
$$;

create or replace function private.json_boolean(p_value jsonb, p_key text, p_label text, p_default boolean) returns boolean
language plpgsql immutable set search_path = '' as $$
declare
  item jsonb := p_value -> p_key;
begin
  if item is null or item = 'null'::jsonb then
    return p_default;
  end if;
  if jsonb_typeof(item) <> 'boolean' then
    raise exception '% must be true or false', p_label;
  end if;
  return item::text::boolean;
end
$$;

-- A list of at most p_limit entries ([] when absent).
create or replace function private.json_list(p_value jsonb, p_key text, p_label text, p_limit integer) returns jsonb
language plpgsql immutable set search_path = '' as $$
declare
  item jsonb := coalesce(nullif(p_value -> p_key, 'null'::jsonb), '[]'::jsonb);
begin
  if jsonb_typeof(item) <> 'array' then
    raise exception '% must be a list', p_label;
  end if;
  if jsonb_array_length(item) > p_limit then
    raise exception 'too many % (at most %)', p_label, p_limit;
  end if;
  return item;
end
$$;

-- The caller and the value checked as every save does first; answers the id
-- of the record to update, or null for a new one.
create or replace function private.begin_academy_save(p_value jsonb, p_label text) returns text
language plpgsql stable security definer set search_path = '' as $$
begin
  perform private.require_admin();
  perform private.require_client_version('admin');
  perform private.require_json_object(p_value, p_label);
  return private.json_id(p_value, 'id', p_label || ' id');
end
$$;

revoke all on all functions in schema private from public;

-- ---------------------------------------------------------------- saving definitions

create or replace function public.admin_save_academy_path(p_value jsonb) returns text
language plpgsql security definer set search_path = '' as $$
declare
  saved_id text;
  path_code text;
  path_title text;
  path_description text;
  path_status text;
  path_sort_order integer;
  prerequisites jsonb;
  entry record;
  prerequisite_id text;
begin
  saved_id := private.begin_academy_save(p_value, 'path');
  path_code := private.json_code(p_value, 'path');
  path_title := private.json_text(p_value, 'title', 'path title', 300, true);
  path_description := private.json_text(p_value, 'description', 'path description', 5000);
  path_status := private.json_choice(p_value, 'status', 'path status', array['draft', 'published', 'archived'], 'draft');
  path_sort_order := private.json_integer(p_value, 'sortOrder', 'path sort order', 100, -1000000, 1000000);
  prerequisites := private.json_list(p_value, 'prerequisites', 'prerequisites', 200);

  begin
    if saved_id is null then
      insert into public.academy_paths (code, title, description, status, sort_order)
      values (path_code, path_title, path_description, path_status, path_sort_order)
      returning id into saved_id;
    else
      update public.academy_paths
         set code = path_code, title = path_title, description = path_description, status = path_status,
             sort_order = path_sort_order
       where id = saved_id;
      if not found then
        raise exception 'path not found';
      end if;
    end if;
  exception when unique_violation then
    raise exception 'path code already exists';
  end;

  delete from public.academy_path_prerequisites pre where pre.path_id = saved_id;
  for entry in select e.value, e.n from jsonb_array_elements(prerequisites) with ordinality as e (value, n) loop
    perform private.require_json_object(entry.value, format('prerequisite %s', entry.n));
    prerequisite_id := private.json_id(entry.value, 'pathId', format('prerequisite %s path id', entry.n));
    if prerequisite_id = saved_id then
      raise exception 'a path cannot be its own prerequisite';
    end if;
    if prerequisite_id is null or not exists (select 1 from public.academy_paths p where p.id = prerequisite_id) then
      raise exception 'prerequisite path not found';
    end if;
    begin
      insert into public.academy_path_prerequisites (path_id, prerequisite_path_id, mode)
      values (saved_id, prerequisite_id,
              private.json_choice(entry.value, 'mode', 'prerequisite mode', array['recommended', 'required'], 'recommended'));
    exception when unique_violation then
      raise exception 'prerequisite path listed twice';
    end;
  end loop;
  -- A cycle would keep every path on it locked behind the others.
  if exists (
    with recursive ahead (id) as (
      select pre.prerequisite_path_id from public.academy_path_prerequisites pre where pre.path_id = saved_id
      union
      select pre.prerequisite_path_id from public.academy_path_prerequisites pre join ahead on pre.path_id = ahead.id
    )
    select 1 from ahead where ahead.id = saved_id
  ) then
    raise exception 'prerequisites would form a cycle';
  end if;

  perform private.academy_grant_automatic_to_all();
  return saved_id;
end
$$;

-- The lesson content is stored as sent (lessons are written elsewhere and
-- only carried through this form); when it is absent the stored one stays.
create or replace function public.admin_save_academy_lesson(p_value jsonb) returns text
language plpgsql security definer set search_path = '' as $$
declare
  saved_id text;
  lesson_path_id text;
  lesson_code text;
  lesson_title text;
  lesson_summary text;
  lesson_status text;
  lesson_sort_order integer;
  content jsonb;
begin
  saved_id := private.begin_academy_save(p_value, 'lesson');
  lesson_path_id := private.json_id(p_value, 'pathId', 'lesson path id');
  lesson_code := private.json_code(p_value, 'lesson');
  lesson_title := private.json_text(p_value, 'title', 'lesson title', 300, true);
  lesson_summary := private.json_text(p_value, 'summary', 'lesson summary', 5000);
  lesson_status := private.json_choice(p_value, 'status', 'lesson status', array['draft', 'published', 'archived'], 'draft');
  lesson_sort_order := private.json_integer(p_value, 'sortOrder', 'lesson sort order', 100, -1000000, 1000000);
  content := nullif(p_value -> 'contentReference', 'null'::jsonb);
  if content is not null then
    perform private.require_json_object(content, 'lesson content');
    if octet_length(content::text) > 4194304 then
      raise exception 'lesson content is too large (at most 4 MiB)';
    end if;
  end if;
  if lesson_path_id is null or not exists (select 1 from public.academy_paths p where p.id = lesson_path_id) then
    raise exception 'path not found';
  end if;
  -- An assessment attached to a lesson belongs to the lesson's path.
  if exists (
    select 1 from public.academy_assessments a where a.lesson_id = saved_id and a.path_id <> lesson_path_id
  ) then
    raise exception 'lesson has assessments in its current path';
  end if;

  begin
    if saved_id is null then
      insert into public.academy_lessons (path_id, code, title, summary, status, sort_order, content_reference)
      values (lesson_path_id, lesson_code, lesson_title, lesson_summary, lesson_status, lesson_sort_order, content)
      returning id into saved_id;
    else
      update public.academy_lessons
         set path_id = lesson_path_id, code = lesson_code, title = lesson_title, summary = lesson_summary,
             status = lesson_status, sort_order = lesson_sort_order,
             content_reference = coalesce(content, content_reference)
       where id = saved_id;
      if not found then
        raise exception 'lesson not found';
      end if;
    end if;
  exception when unique_violation then
    raise exception 'lesson code already exists';
  end;

  perform private.academy_grant_automatic_to_all();
  return saved_id;
end
$$;

-- One question as sent, checked and reduced to what is stored:
-- {prompt, explanation, points, options: [{label, isCorrect}]}.
create or replace function private.academy_question(p_question jsonb, p_number bigint) returns jsonb
language plpgsql immutable set search_path = '' as $$
declare
  question_label text := format('question %s', p_number);
  options jsonb;
  entry record;
  kept jsonb := '[]'::jsonb;
begin
  perform private.require_json_object(p_question, question_label);
  options := private.json_list(p_question, 'options', question_label || ' answers', 20);
  if jsonb_array_length(options) < 2 then
    raise exception '% needs at least two answers', question_label;
  end if;
  for entry in select e.value, e.n from jsonb_array_elements(options) with ordinality as e (value, n) loop
    perform private.require_json_object(entry.value, format('%s answer %s', question_label, entry.n));
    kept := kept || jsonb_build_array(jsonb_build_object(
      'label', private.json_text(entry.value, 'label', format('%s answer %s', question_label, entry.n), 1000, true),
      'isCorrect', private.json_boolean(entry.value, 'isCorrect', format('%s answer %s isCorrect', question_label, entry.n), false)));
  end loop;
  if (select count(*) from jsonb_array_elements(kept) o where (o ->> 'isCorrect')::boolean) <> 1 then
    raise exception '% needs exactly one right answer', question_label;
  end if;
  return jsonb_build_object(
    'prompt', private.json_text(p_question, 'prompt', question_label || ' prompt', 5000, true),
    'explanation', private.json_text(p_question, 'explanation', question_label || ' explanation', 5000),
    'points', private.json_integer(p_question, 'points', question_label || ' points', 1, 1, 1000),
    'options', kept);
end
$$;

-- The stored questions of an assessment in the form private.academy_question gives.
create or replace function private.academy_stored_questions(p_assessment_id text) returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'prompt', q.prompt, 'explanation', q.explanation, 'points', q.points,
      'options', coalesce((
        select jsonb_agg(jsonb_build_object('label', o.label, 'isCorrect', o.is_correct) order by o.sort_order, o.id)
        from public.academy_options o where o.question_id = q.id), '[]'::jsonb)) order by q.sort_order, q.id), '[]'::jsonb)
  from public.academy_questions q where q.assessment_id = p_assessment_id
$$;

revoke all on all functions in schema private from public;

-- Questions sent unchanged keep their ids, so a member answering the test
-- while it is saved is not refused. Changed questions replace the old ones
-- under new ids and the assessment's version goes up (so does a new
-- threshold); past attempts keep their score, their pass and the ids they
-- answered, which no longer name a question. A pass already earned stays.
create or replace function public.admin_save_academy_assessment(p_value jsonb) returns text
language plpgsql security definer set search_path = '' as $$
declare
  saved_id text;
  stored public.academy_assessments;
  assessment_code text;
  assessment_kind text;
  assessment_title text;
  assessment_description text;
  assessment_path_id text;
  assessment_lesson_id text;
  assessment_status text;
  assessment_importance text;
  assessment_passing integer;
  questions jsonb := '[]'::jsonb;
  entry record;
  new_question text;
begin
  saved_id := private.begin_academy_save(p_value, 'assessment');
  if saved_id is not null then
    select a.* into stored from public.academy_assessments a where a.id = saved_id for update;
    if not found then
      raise exception 'assessment not found';
    end if;
  end if;
  assessment_code := private.json_code(p_value, 'assessment');
  assessment_kind := private.json_choice(p_value, 'kind', 'assessment kind', array['practice_quiz', 'assessment'], 'practice_quiz');
  assessment_title := private.json_text(p_value, 'title', 'assessment title', 300, true);
  assessment_description := private.json_text(p_value, 'description', 'assessment description', 5000);
  assessment_path_id := private.json_id(p_value, 'pathId', 'assessment path id');
  assessment_lesson_id := private.json_id(p_value, 'lessonId', 'assessment lesson id');
  -- A new assessment starts as a draft whatever is sent; an edited one takes the status sent.
  assessment_status := case when stored.id is null then 'draft' else
    private.json_choice(p_value, 'status', 'assessment status', array['draft', 'published', 'archived'], stored.status) end;
  assessment_importance := private.json_choice(p_value, 'importance', 'assessment importance',
    array['optional', 'recommended', 'required_for_qualification'], 'optional');
  assessment_passing := private.json_integer(p_value, 'passingPercent', 'passing percent', 70, 0, 100);
  for entry in
    select e.value, e.n from jsonb_array_elements(private.json_list(p_value, 'questions', 'questions', 200)) with ordinality as e (value, n)
  loop
    questions := questions || jsonb_build_array(private.academy_question(entry.value, entry.n));
  end loop;
  if jsonb_array_length(questions) = 0 then
    raise exception 'an assessment needs at least one question';
  end if;
  if assessment_path_id is null or not exists (select 1 from public.academy_paths p where p.id = assessment_path_id) then
    raise exception 'path not found';
  end if;
  if assessment_lesson_id is not null and not exists (
    select 1 from public.academy_lessons l where l.id = assessment_lesson_id and l.path_id = assessment_path_id
  ) then
    raise exception 'lesson not found in the assessment''s path';
  end if;
  -- Practice quizzes have no effect on qualifications.
  if assessment_kind = 'practice_quiz' and exists (
    select 1 from public.academy_qualification_conditions c where c.assessment_id = stored.id
  ) then
    raise exception 'assessment is required by a qualification and must stay a graded test';
  end if;

  begin
    if stored.id is null then
      insert into public.academy_assessments
        (code, kind, title, description, path_id, lesson_id, status, importance, passing_percent)
      values (assessment_code, assessment_kind, assessment_title, assessment_description, assessment_path_id,
              assessment_lesson_id, assessment_status, assessment_importance, assessment_passing)
      returning id into saved_id;
    else
      update public.academy_assessments
         set code = assessment_code, kind = assessment_kind, title = assessment_title,
             description = assessment_description, path_id = assessment_path_id, lesson_id = assessment_lesson_id,
             status = assessment_status, importance = assessment_importance, passing_percent = assessment_passing,
             version = version + case
               when passing_percent <> assessment_passing or private.academy_stored_questions(id) <> questions then 1
               else 0 end
       where id = saved_id;
    end if;
  exception when unique_violation then
    raise exception 'assessment code already exists';
  end;

  if private.academy_stored_questions(saved_id) <> questions then
    delete from public.academy_questions q where q.assessment_id = saved_id;
    for entry in select e.value, e.n from jsonb_array_elements(questions) with ordinality as e (value, n) loop
      insert into public.academy_questions (assessment_id, prompt, explanation, points, sort_order)
      values (saved_id, entry.value ->> 'prompt', entry.value ->> 'explanation', (entry.value ->> 'points')::integer, entry.n)
      returning id into new_question;
      insert into public.academy_options (question_id, label, is_correct, sort_order)
      select new_question, o.value ->> 'label', (o.value ->> 'isCorrect')::boolean, o.n
        from jsonb_array_elements(entry.value -> 'options') with ordinality as o (value, n);
    end loop;
  end if;

  perform private.academy_grant_automatic_to_all();
  return saved_id;
end
$$;

-- One condition as sent, checked: the id its type names is set and points
-- at an existing target, the other three are empty.
create or replace function private.academy_condition(p_condition jsonb, p_number bigint, p_qualification_id text)
returns public.academy_qualification_conditions
language plpgsql stable security definer set search_path = '' as $$
declare
  condition_label text := format('condition %s', p_number);
  condition_type text;
  wanted text;
  condition public.academy_qualification_conditions;
begin
  perform private.require_json_object(p_condition, condition_label);
  condition_type := private.json_choice(p_condition, 'type', condition_label || ' type',
    array['path_completed', 'assessment_passed', 'qualification_held', 'lesson_completed'], null);
  if condition_type is null then
    raise exception '% needs a type', condition_label;
  end if;
  wanted := case condition_type when 'path_completed' then 'pathId' when 'assessment_passed' then 'assessmentId'
                      when 'qualification_held' then 'qualificationId' else 'lessonId' end;
  condition.qualification_id := p_qualification_id;
  condition.type := condition_type;
  condition.sort_order := p_number;
  condition.path_id := private.json_id(p_condition, 'pathId', condition_label || ' path id');
  condition.assessment_id := private.json_id(p_condition, 'assessmentId', condition_label || ' assessment id');
  condition.required_qualification_id := private.json_id(p_condition, 'qualificationId', condition_label || ' qualification id');
  condition.lesson_id := private.json_id(p_condition, 'lessonId', condition_label || ' lesson id');
  if private.json_id(p_condition, wanted, condition_label) is null then
    raise exception '% of type % needs its %', condition_label, condition_type, wanted;
  end if;
  if num_nonnulls(condition.path_id, condition.assessment_id, condition.required_qualification_id, condition.lesson_id) <> 1 then
    raise exception '% of type % sets an id other than its %', condition_label, condition_type, wanted;
  end if;
  if condition.required_qualification_id = p_qualification_id then
    raise exception 'a qualification cannot require itself';
  end if;
  if not (case condition_type
    when 'path_completed' then exists (select 1 from public.academy_paths p where p.id = condition.path_id)
    when 'assessment_passed' then exists (select 1 from public.academy_assessments a where a.id = condition.assessment_id)
    when 'qualification_held' then exists (select 1 from public.academy_qualifications q where q.id = condition.required_qualification_id)
    else exists (select 1 from public.academy_lessons l where l.id = condition.lesson_id)
  end) then
    raise exception '%: % not found', condition_label,
      case condition_type when 'path_completed' then 'path' when 'assessment_passed' then 'assessment'
                          when 'qualification_held' then 'qualification' else 'lesson' end;
  end if;
  if exists (select 1 from public.academy_assessments a where a.id = condition.assessment_id and a.kind <> 'assessment') then
    raise exception '%: only a graded test can be required', condition_label;
  end if;
  return condition;
end
$$;

revoke all on all functions in schema private from public;

create or replace function public.admin_save_qualification(p_value jsonb) returns text
language plpgsql security definer set search_path = '' as $$
declare
  saved_id text;
  qualification_code text;
  qualification_name text;
  qualification_description text;
  qualification_category text;
  qualification_active boolean;
  qualification_mode text;
  qualification_group text;
  qualification_transmission text;
  qualification_transmission_text text;
  qualification_transmission_path text;
  qualification_transmission_assessment text;
  conditions jsonb;
  entry record;
  condition public.academy_qualification_conditions;
begin
  saved_id := private.begin_academy_save(p_value, 'qualification');
  qualification_code := private.json_code(p_value, 'qualification');
  qualification_name := private.json_text(p_value, 'name', 'qualification name', 300, true);
  qualification_description := private.json_text(p_value, 'description', 'qualification description', 5000);
  qualification_category := private.json_text(p_value, 'category', 'qualification category', 300);
  qualification_active := private.json_boolean(p_value, 'active', 'qualification active', true);
  qualification_mode := private.json_choice(p_value, 'grantMode', 'grant mode', array['automatic', 'manual'], 'manual');
  qualification_group := private.json_id(p_value, 'accessGroupId', 'access group id');
  qualification_transmission := private.json_choice(p_value, 'transmissionType', 'transmission type',
    array['academy', 'assessment', 'teacher_validation', 'ashram_stage', 'individual', 'not_currently_offered'], 'academy');
  qualification_transmission_text := private.json_text(p_value, 'transmissionText', 'transmission text', 5000);
  qualification_transmission_path := private.json_id(p_value, 'transmissionPathId', 'transmission path id');
  qualification_transmission_assessment := private.json_id(p_value, 'transmissionAssessmentId', 'transmission assessment id');
  conditions := private.json_list(p_value, 'conditions', 'conditions', 50);
  if qualification_mode = 'automatic' and jsonb_array_length(conditions) = 0 then
    raise exception 'automatic qualification requires at least one condition';
  end if;
  if qualification_group is not null and not exists (select 1 from public.access_groups g where g.id = qualification_group) then
    raise exception 'access group not found';
  end if;
  if qualification_transmission_path is not null
     and not exists (select 1 from public.academy_paths p where p.id = qualification_transmission_path) then
    raise exception 'transmission path not found';
  end if;
  if qualification_transmission_assessment is not null
     and not exists (select 1 from public.academy_assessments a where a.id = qualification_transmission_assessment) then
    raise exception 'transmission assessment not found';
  end if;

  begin
    if saved_id is null then
      insert into public.academy_qualifications
        (code, name, description, category, active, grant_mode, access_group_id, transmission_type, transmission_text,
         transmission_path_id, transmission_assessment_id)
      values (qualification_code, qualification_name, qualification_description, qualification_category,
              qualification_active, qualification_mode, qualification_group, qualification_transmission,
              qualification_transmission_text, qualification_transmission_path, qualification_transmission_assessment)
      returning id into saved_id;
    else
      update public.academy_qualifications
         set code = qualification_code, name = qualification_name, description = qualification_description,
             category = qualification_category, active = qualification_active, grant_mode = qualification_mode,
             access_group_id = qualification_group, transmission_type = qualification_transmission,
             transmission_text = qualification_transmission_text,
             transmission_path_id = qualification_transmission_path,
             transmission_assessment_id = qualification_transmission_assessment
       where id = saved_id;
      if not found then
        raise exception 'qualification not found';
      end if;
    end if;
  exception when unique_violation then
    raise exception 'qualification code already exists';
  end;

  delete from public.academy_qualification_conditions c where c.qualification_id = saved_id;
  for entry in select e.value, e.n from jsonb_array_elements(conditions) with ordinality as e (value, n) loop
    condition := private.academy_condition(entry.value, entry.n, saved_id);
    insert into public.academy_qualification_conditions
      (qualification_id, type, path_id, assessment_id, required_qualification_id, lesson_id, sort_order)
    values (condition.qualification_id, condition.type, condition.path_id, condition.assessment_id,
            condition.required_qualification_id, condition.lesson_id, condition.sort_order);
  end loop;
  -- Qualifications requiring each other in a ring could never be obtained.
  if exists (
    with recursive required (id) as (
      select c.required_qualification_id from public.academy_qualification_conditions c
       where c.qualification_id = saved_id and c.type = 'qualification_held'
      union
      select c.required_qualification_id from public.academy_qualification_conditions c
        join required on c.qualification_id = required.id
       where c.type = 'qualification_held'
    )
    select 1 from required where required.id = saved_id
  ) then
    raise exception 'qualification conditions would form a cycle';
  end if;

  perform private.academy_grant_automatic_to_all();
  return saved_id;
end
$$;

-- ---------------------------------------------------------------- grants

-- Granting needs a qualification the member is eligible for, unless it is
-- individual (manual without conditions). Granting one already held and
-- revoking one not held change nothing.
create or replace function public.admin_set_qualification_grant(
  p_user_id uuid, p_qualification_id text, p_enabled boolean, p_origin text default 'manual', p_note text default ''
) returns void
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_admin();
  qualification public.academy_qualifications;
  grant_origin text;
  grant_note text;
begin
  perform private.require_client_version('admin');
  perform private.require_short_text(p_qualification_id, 'qualification id');
  if p_enabled is null then
    raise exception 'enabled must be true or false';
  end if;
  grant_origin := coalesce(nullif(private.trimmed_text_at_most(p_origin, 'grant origin', 40), ''), 'manual');
  grant_note := private.trimmed_text_at_most(p_note, 'grant note', 5000);
  if not exists (select 1 from public.profiles p where p.id = p_user_id) then
    raise exception 'profile not found';
  end if;
  -- Locked so that two administrators granting at once apply one after the other.
  select q.* into qualification from public.academy_qualifications q where q.id = p_qualification_id for update;
  if not found then
    raise exception 'qualification not found';
  end if;

  if p_enabled then
    if private.academy_qualification_held(p_user_id, qualification.id) then
      return;
    end if;
    if not (
      (qualification.grant_mode = 'manual'
       and not exists (select 1 from public.academy_qualification_conditions c where c.qualification_id = qualification.id))
      or private.academy_eligible(p_user_id, qualification.id)
    ) then
      raise exception 'user is not eligible';
    end if;
    insert into public.academy_qualification_grants (user_id, qualification_id, origin, note, granted_by)
    values (p_user_id, qualification.id, grant_origin, grant_note, uid);
  else
    update public.academy_qualification_grants g
       set active = false, revoked_at = now(), revoked_by = uid
     where g.user_id = p_user_id and g.qualification_id = qualification.id and g.active;
  end if;
  -- A new grant can fulfil another qualification's condition.
  perform private.academy_grant_automatic(p_user_id);
end
$$;

-- A membership the administrator sets is theirs from then on: revoking a
-- qualification that gave the same group leaves it.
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
    insert into public.access_group_members (group_id, user_id, by_hand) values (p_group_id, p_user_id, true)
    on conflict (group_id, user_id) do update set by_hand = true;
  else
    delete from public.access_group_members m where m.group_id = p_group_id and m.user_id = p_user_id;
  end if;
end
$$;

-- ---------------------------------------------------------------- resource policies

-- A policy withholds a content until its qualification is held, shown as
-- locked (with its message) or hidden. No qualification means none is
-- needed, so sending none removes the content's policy.
create or replace function public.admin_set_academy_resource_policy(
  p_content_id text, p_mode text, p_qualification_id text default null, p_path_type text default 'academy',
  p_message text default '', p_path_id text default null, p_assessment_id text default null
) returns void
language plpgsql security definer set search_path = '' as $$
declare
  needed text := nullif(btrim(coalesce(p_qualification_id, '')), '');
  along text := nullif(btrim(coalesce(p_path_id, '')), '');
  test text := nullif(btrim(coalesce(p_assessment_id, '')), '');
  note text;
begin
  perform private.require_admin();
  perform private.require_client_version('admin');
  perform private.require_short_text(p_content_id, 'content id');
  perform private.require_short_text(needed, 'qualification id');
  perform private.require_short_text(along, 'path id');
  perform private.require_short_text(test, 'assessment id');
  if p_mode is null or p_mode not in ('locked', 'hidden') then
    raise exception 'invalid policy mode: %', coalesce(left(p_mode, 40), 'none');
  end if;
  if p_path_type is null
     or p_path_type not in ('academy', 'assessment', 'teacher_validation', 'ashram_stage', 'individual', 'not_currently_offered') then
    raise exception 'invalid path type: %', coalesce(left(p_path_type, 40), 'none');
  end if;
  note := private.trimmed_text_at_most(p_message, 'policy message', 5000);
  perform 1 from public.contents c where c.id = p_content_id for update;
  if not found then
    raise exception 'content not found';
  end if;
  if needed is not null and not exists (select 1 from public.academy_qualifications q where q.id = needed) then
    raise exception 'qualification not found';
  end if;
  if along is not null and not exists (select 1 from public.academy_paths p where p.id = along) then
    raise exception 'path not found';
  end if;
  if test is not null and not exists (select 1 from public.academy_assessments a where a.id = test) then
    raise exception 'assessment not found';
  end if;

  if needed is null then
    delete from public.academy_resource_policies rp where rp.content_id = p_content_id;
    return;
  end if;
  insert into public.academy_resource_policies as rp (content_id, mode, qualification_id, path_type, user_message, path_id, assessment_id)
  values (p_content_id, p_mode, needed, p_path_type, note, along, test)
  on conflict (content_id) do update
    set mode = excluded.mode, qualification_id = excluded.qualification_id, path_type = excluded.path_type,
        user_message = excluded.user_message, path_id = excluded.path_id, assessment_id = excluded.assessment_id;
end
$$;

revoke execute on function
  public.get_academy_admin_dashboard(),
  public.admin_save_academy_path(jsonb),
  public.admin_save_academy_lesson(jsonb),
  public.admin_save_academy_assessment(jsonb),
  public.admin_save_qualification(jsonb),
  public.admin_set_qualification_grant(uuid, text, boolean, text, text),
  public.admin_set_academy_resource_policy(text, text, text, text, text, text, text)
from public, anon, authenticated, service_role;
grant execute on function
  public.get_academy_admin_dashboard(),
  public.admin_save_academy_path(jsonb),
  public.admin_save_academy_lesson(jsonb),
  public.admin_save_academy_assessment(jsonb),
  public.admin_save_qualification(jsonb),
  public.admin_set_qualification_grant(uuid, text, boolean, text, text),
  public.admin_set_academy_resource_policy(text, text, text, text, text, text, text)
to authenticated;
