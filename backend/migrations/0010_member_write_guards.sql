-- Guards on what members send and what they are shown: every member write
-- needs an active profile and a recent enough program, every text a member
-- sends is bounded, a graded test keeps its answer key until it is passed,
-- and the locked contents listed in the academy are only those the member
-- would otherwise read.

-- ---------------------------------------------------------------- guards

-- The signed-in caller when their profile is active. A suspended member
-- reads no official content, and writes nothing either.
create or replace function private.require_active_member() returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  uid uuid := private.require_member();
begin
  if not private.is_active_member(uid) then
    raise exception 'profile suspended' using errcode = '42501';
  end if;
  return uid;
end
$$;

-- Ids a member sends are stored per call (feed rows, attempts): past this
-- length a call is refused instead of growing the tables without limit.
create or replace function private.require_short_text(p_value text, p_label text) returns void
language plpgsql immutable set search_path = '' as $$
begin
  if length(p_value) > 200 then
    raise exception '% is too long (at most 200 characters)', p_label;
  end if;
end
$$;

-- ---------------------------------------------------------------- reading rule

-- Published, with an active version, and either open to every member or
-- granted to this one (directly or through a live group). Profile status and
-- academy policies are the caller's concern.
create or replace function private.content_visible_to(p_user uuid, p_content_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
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

create or replace function private.can_read_content(p_user uuid, p_content_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select private.is_active_member(p_user)
     and not private.academy_withholds(p_user, p_content_id)
     and private.content_visible_to(p_user, p_content_id)
$$;

-- Locked contents are named only when the academy policy is all that keeps
-- the member from reading them: archived contents and restricted ones not
-- granted stay unmentioned, as in the catalogue.
create or replace function private.academy_locked_json(p_user uuid) returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'contentId', rp.content_id, 'title', v.title, 'mode', rp.mode,
      'message', rp.user_message, 'qualificationId', rp.qualification_id, 'qualificationName', q.name,
      'pathType', rp.path_type
    ) order by rp.content_id), '[]'::jsonb)
  from public.academy_resource_policies rp
  join public.contents c on c.id = rp.content_id
  join public.content_versions v on v.content_id = c.id and v.version_number = c.active_version
  left join public.academy_qualifications q on q.id = rp.qualification_id
  where rp.mode = 'locked'
    and private.is_active_member(p_user)
    and private.content_visible_to(p_user, rp.content_id)
    and private.academy_withholds(p_user, rp.content_id)
$$;

revoke all on all functions in schema private from public;

-- ---------------------------------------------------------------- library preferences and keep-offline

create or replace function public.set_user_library_preferences(
  p_preferences jsonb, p_expected_revision integer, p_format_version integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_active_member();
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

create or replace function private.append_keep_offline(
  p_resource_id text, p_value jsonb, p_mutation_id uuid, p_device_id text, p_format_version integer
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_active_member();
  change public.user_sync_changes;
begin
  perform private.require_client_version('write');
  perform private.require_format_version(p_format_version);
  perform private.require_short_text(p_resource_id, 'resource id');
  perform private.require_short_text(p_device_id, 'device id');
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
  perform private.require_short_text(p_device_id, 'device id');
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

-- ---------------------------------------------------------------- academy

create or replace function public.set_my_academy_lesson_progress(
  p_lesson_id text, p_completed boolean default true, p_format_version integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_active_member();
  lesson public.academy_lessons;
begin
  perform private.require_client_version('write');
  perform private.require_format_version(p_format_version);
  perform private.require_short_text(p_lesson_id, 'lesson id');
  select l.* into lesson
    from public.academy_lessons l join public.academy_paths p on p.id = l.path_id
   where l.id = p_lesson_id and l.status = 'published' and p.status = 'published';
  if not found then
    raise exception 'lesson not found';
  end if;
  insert into public.academy_lesson_progress as lp (user_id, lesson_id, completed_at)
  values (uid, lesson.id, case when coalesce(p_completed, true) then now() end)
  on conflict (user_id, lesson_id) do update
    set completed_at = case when coalesce(p_completed, true) then coalesce(lp.completed_at, now()) end,
        updated_at = now();
  perform private.academy_grant_automatic(uid);
  return jsonb_build_object(
    'lessonId', lesson.id,
    'completed', private.academy_lesson_completed(uid, lesson.id),
    'pathCompleted', private.academy_path_completed(uid, lesson.path_id));
end
$$;

-- Answers are one option id per question of the assessment, so an attempt
-- stores at most a few short texts. The feedback of a graded test names the
-- right options only once the member has passed it: before, they would let
-- any attempt copy the key into the next one. Practice quizzes teach, so
-- theirs always does.
create or replace function public.submit_academy_assessment(
  p_assessment_id text, p_answers jsonb, p_format_version integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_active_member();
  assessment public.academy_assessments;
  total integer;
  earned integer;
  score numeric(5, 2);
  attempt_id uuid;
  reveal boolean;
  feedback jsonb;
begin
  perform private.require_client_version('write');
  perform private.require_format_version(p_format_version);
  perform private.require_short_text(p_assessment_id, 'assessment id');
  select a.* into assessment from public.academy_assessments a
   where a.id = p_assessment_id and a.status = 'published';
  if not found then
    raise exception 'assessment not found';
  end if;
  if jsonb_typeof(p_answers) is distinct from 'object' then
    raise exception 'answers must be an object';
  end if;
  if exists (
    select 1 from jsonb_each(p_answers) e
     where jsonb_typeof(e.value) is distinct from 'string'
        or length(e.value #>> '{}') > 200
        or not exists (select 1 from public.academy_questions q where q.assessment_id = assessment.id and q.id = e.key)
  ) then
    raise exception 'answers must give one option id per question of the assessment';
  end if;
  select coalesce(sum(q.points), 0),
         coalesce(sum(q.points) filter (where o.id is not null and p_answers ->> q.id = o.id), 0)
    into total, earned
    from public.academy_questions q
    left join public.academy_options o on o.question_id = q.id and o.is_correct
   where q.assessment_id = assessment.id;
  if total = 0 then
    raise exception 'assessment has no questions';
  end if;
  score := round(earned * 100.0 / total, 2);
  insert into public.academy_attempts (user_id, assessment_id, assessment_version, answers, score_percent, passed)
  values (uid, assessment.id, assessment.version, p_answers, score, score >= assessment.passing_percent)
  returning id into attempt_id;
  reveal := assessment.kind = 'practice_quiz' or private.academy_assessment_passed(uid, assessment.id);
  select coalesce(jsonb_agg(jsonb_build_object(
           'questionId', q.id, 'correct', coalesce(p_answers ->> q.id = o.id, false), 'explanation', q.explanation)
           || case when reveal and o.id is not null then jsonb_build_object('correctOptionId', o.id) else '{}'::jsonb end
           order by q.sort_order, q.id), '[]'::jsonb)
    into feedback
    from public.academy_questions q
    left join public.academy_options o on o.question_id = q.id and o.is_correct
   where q.assessment_id = assessment.id;
  perform private.academy_grant_automatic(uid);
  return jsonb_build_object(
    'attemptId', attempt_id,
    'scorePercent', score,
    'passed', score >= assessment.passing_percent,
    'kind', assessment.kind,
    'guidance', case when score >= assessment.passing_percent
      then 'Bravo, c’est réussi.'
      else format('Il faut %s %% pour réussir : relis les leçons puis réessaie.', assessment.passing_percent) end,
    'feedback', feedback);
end
$$;
