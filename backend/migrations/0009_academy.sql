-- The academy: paths of lessons and assessments, the member's progress and
-- attempts, and qualifications earned from them. Scoring, completion,
-- eligibility and automatic grants happen here, never in the program, and
-- the member's view of a quiz never carries which option is correct.
-- Also capsules (short texts attached to lessons) and resource policies: a
-- content can be locked (shown to the member as locked, with a message) or
-- hidden until a qualification is held; either way it is withheld wherever
-- the reading rule applies (catalogue, practices, keep-offline, signing).

create table if not exists public.academy_paths (
  id text primary key default gen_random_uuid()::text,
  code text not null unique,
  title text not null check (btrim(title) <> ''),
  description text not null default '',
  status text not null default 'draft' check (status in ('draft', 'published', 'archived')),
  sort_order integer not null default 100
);

create table if not exists public.academy_path_prerequisites (
  path_id text not null references public.academy_paths (id) on delete cascade,
  prerequisite_path_id text not null references public.academy_paths (id) on delete cascade,
  mode text not null default 'recommended' check (mode in ('recommended', 'required')),
  primary key (path_id, prerequisite_path_id),
  check (path_id <> prerequisite_path_id)
);

create table if not exists public.academy_lessons (
  id text primary key default gen_random_uuid()::text,
  path_id text not null references public.academy_paths (id) on delete cascade,
  code text not null unique,
  title text not null check (btrim(title) <> ''),
  summary text not null default '',
  status text not null default 'draft' check (status in ('draft', 'published', 'archived')),
  sort_order integer not null default 100,
  content_reference jsonb
);

create table if not exists public.academy_assessments (
  id text primary key default gen_random_uuid()::text,
  code text not null unique,
  kind text not null default 'assessment' check (kind in ('practice_quiz', 'assessment')),
  title text not null check (btrim(title) <> ''),
  description text not null default '',
  path_id text references public.academy_paths (id) on delete set null,
  lesson_id text references public.academy_lessons (id) on delete set null,
  status text not null default 'draft' check (status in ('draft', 'published', 'archived')),
  importance text not null default 'optional' check (importance in ('optional', 'recommended', 'required_for_qualification')),
  passing_percent integer not null default 70 check (passing_percent between 0 and 100),
  version integer not null default 1 check (version >= 1)
);

create table if not exists public.academy_questions (
  id text primary key default gen_random_uuid()::text,
  assessment_id text not null references public.academy_assessments (id) on delete cascade,
  prompt text not null check (btrim(prompt) <> ''),
  explanation text not null default '',
  points integer not null default 1 check (points >= 1),
  sort_order integer not null default 100
);

create table if not exists public.academy_options (
  id text primary key default gen_random_uuid()::text,
  question_id text not null references public.academy_questions (id) on delete cascade,
  label text not null check (btrim(label) <> ''),
  is_correct boolean not null default false,
  sort_order integer not null default 100
);
-- Exactly one correct option per question is checked by the saving function; at most one here.
create unique index if not exists academy_options_one_correct on public.academy_options (question_id) where is_correct;

create table if not exists public.academy_lesson_progress (
  user_id uuid not null references public.profiles (id) on delete cascade,
  lesson_id text not null references public.academy_lessons (id) on delete cascade,
  completed_at timestamptz,
  updated_at timestamptz not null default now(),
  primary key (user_id, lesson_id)
);

create table if not exists public.academy_attempts (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references public.profiles (id) on delete cascade,
  assessment_id text not null references public.academy_assessments (id) on delete cascade,
  assessment_version integer not null,
  answers jsonb not null,
  score_percent numeric(5, 2) not null,
  passed boolean not null,
  created_at timestamptz not null default now()
);
create index if not exists academy_attempts_user_idx on public.academy_attempts (user_id, assessment_id);

create table if not exists public.academy_qualifications (
  id text primary key default gen_random_uuid()::text,
  code text not null unique,
  name text not null check (btrim(name) <> ''),
  description text not null default '',
  category text not null default '',
  active boolean not null default true,
  grant_mode text not null default 'automatic' check (grant_mode in ('automatic', 'manual')),
  -- Holding the qualification makes its holder a member of this group.
  access_group_id text references public.access_groups (id) on delete set null,
  transmission_type text not null default 'academy',
  transmission_text text not null default '',
  transmission_path_id text references public.academy_paths (id) on delete set null,
  transmission_assessment_id text references public.academy_assessments (id) on delete set null
);

create table if not exists public.academy_qualification_conditions (
  id text primary key default gen_random_uuid()::text,
  qualification_id text not null references public.academy_qualifications (id) on delete cascade,
  type text not null check (type in ('path_completed', 'assessment_passed', 'qualification_held', 'lesson_completed')),
  path_id text references public.academy_paths (id) on delete cascade,
  assessment_id text references public.academy_assessments (id) on delete cascade,
  required_qualification_id text references public.academy_qualifications (id) on delete cascade,
  lesson_id text references public.academy_lessons (id) on delete cascade,
  sort_order integer not null default 100,
  check (
    (type = 'path_completed' and path_id is not null)
    or (type = 'assessment_passed' and assessment_id is not null)
    or (type = 'qualification_held' and required_qualification_id is not null)
    or (type = 'lesson_completed' and lesson_id is not null)
  )
);

create table if not exists public.academy_qualification_grants (
  user_id uuid not null references public.profiles (id) on delete cascade,
  qualification_id text not null references public.academy_qualifications (id) on delete cascade,
  origin text not null default 'manual',
  note text not null default '',
  granted_at timestamptz not null default now(),
  primary key (user_id, qualification_id)
);

do $$
declare
  t text;
begin
  foreach t in array array[
    'academy_paths', 'academy_path_prerequisites', 'academy_lessons', 'academy_assessments', 'academy_questions',
    'academy_options', 'academy_lesson_progress', 'academy_attempts', 'academy_qualifications',
    'academy_qualification_conditions', 'academy_qualification_grants'
  ] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on table public.%I from public, anon, authenticated, service_role', t);
  end loop;
end
$$;

-- ---------------------------------------------------------------- rules

create or replace function private.academy_lesson_completed(p_user uuid, p_lesson_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.academy_lesson_progress p
     where p.user_id = p_user and p.lesson_id = p_lesson_id and p.completed_at is not null)
$$;

create or replace function private.academy_assessment_passed(p_user uuid, p_assessment_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.academy_attempts a
     where a.user_id = p_user and a.assessment_id = p_assessment_id and a.passed)
$$;

-- A path is completed when every published lesson of it is completed and
-- every published assessment (not practice quizzes) of it is passed.
create or replace function private.academy_path_completed(p_user uuid, p_path_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.academy_lessons l where l.path_id = p_path_id and l.status = 'published')
     and not exists (
       select 1 from public.academy_lessons l
        where l.path_id = p_path_id and l.status = 'published'
          and not private.academy_lesson_completed(p_user, l.id))
     and not exists (
       select 1 from public.academy_assessments a
        where a.path_id = p_path_id and a.status = 'published' and a.kind = 'assessment'
          and not private.academy_assessment_passed(p_user, a.id))
$$;

create or replace function private.academy_qualification_held(p_user uuid, p_qualification_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.academy_qualification_grants g
     where g.user_id = p_user and g.qualification_id = p_qualification_id)
$$;

-- Eligible: at least one condition, and every condition met.
create or replace function private.academy_eligible(p_user uuid, p_qualification_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.academy_qualification_conditions c where c.qualification_id = p_qualification_id)
     and not exists (
       select 1 from public.academy_qualification_conditions c
        where c.qualification_id = p_qualification_id
          and not case c.type
            when 'path_completed' then private.academy_path_completed(p_user, c.path_id)
            when 'assessment_passed' then private.academy_assessment_passed(p_user, c.assessment_id)
            when 'qualification_held' then private.academy_qualification_held(p_user, c.required_qualification_id)
            when 'lesson_completed' then private.academy_lesson_completed(p_user, c.lesson_id)
          end)
$$;

-- Grants every active automatic qualification the member has become
-- eligible for, and the access group that comes with it. Repeated because
-- one grant can fulfil another qualification's condition.
create or replace function private.academy_grant_automatic(p_user uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  granted integer;
  rounds integer := 0;
begin
  loop
    with fresh as (
      insert into public.academy_qualification_grants (user_id, qualification_id, origin)
      select p_user, q.id, 'automatic'
        from public.academy_qualifications q
       where q.active and q.grant_mode = 'automatic'
         and not private.academy_qualification_held(p_user, q.id)
         and private.academy_eligible(p_user, q.id)
      on conflict do nothing
      returning qualification_id
    ), joined as (
      insert into public.access_group_members (group_id, user_id)
      select q.access_group_id, p_user
        from fresh join public.academy_qualifications q on q.id = fresh.qualification_id
       where q.access_group_id is not null
      on conflict do nothing
    )
    select count(*) into granted from fresh;
    rounds := rounds + 1;
    exit when granted = 0 or rounds >= 20;
  end loop;
end
$$;

revoke all on all functions in schema private from public;

-- ---------------------------------------------------------------- capsules and resource policies

create table if not exists public.academy_capsules (
  id text primary key default gen_random_uuid()::text,
  lesson_id text references public.academy_lessons (id) on delete cascade,
  path_id text references public.academy_paths (id) on delete cascade,
  title text not null check (btrim(title) <> ''),
  summary text not null default '',
  category text not null default '',
  kind text not null default 'complement' check (kind in ('a_voir', 'le_saviez_vous', 'complement')),
  source_id text not null default '',
  html text not null,
  status text not null default 'published' check (status in ('draft', 'published', 'archived')),
  sort_order integer not null default 100
);

create table if not exists public.academy_resource_policies (
  content_id text primary key references public.contents (id) on delete cascade,
  mode text not null check (mode in ('locked', 'hidden')),
  qualification_id text references public.academy_qualifications (id) on delete set null,
  path_type text not null default 'academy',
  user_message text not null default '',
  path_id text references public.academy_paths (id) on delete set null,
  assessment_id text references public.academy_assessments (id) on delete set null
);

do $$
declare
  t text;
begin
  foreach t in array array['academy_capsules', 'academy_resource_policies'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on table public.%I from public, anon, authenticated, service_role', t);
  end loop;
end
$$;

-- Whether an academy policy still withholds the content from this member.
-- A policy without a qualification withholds it from everyone.
create or replace function private.academy_withholds(p_user uuid, p_content_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.academy_resource_policies rp
     where rp.content_id = p_content_id
       and (rp.qualification_id is null or not exists (
         select 1 from public.academy_qualification_grants g
          where g.user_id = p_user and g.qualification_id = rp.qualification_id)))
$$;

-- The reading rule of 0003, now also honouring academy policies.
create or replace function private.can_read_content(p_user uuid, p_content_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select private.is_active_member(p_user)
     and not private.academy_withholds(p_user, p_content_id)
     and exists (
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

-- Parts of the member's academy: capsules of published lessons, and the
-- contents still locked for the member (hidden ones are not mentioned at all).
create or replace function private.academy_capsules_json() returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'id', c.id, 'lessonId', c.lesson_id, 'lessonCode', l.code, 'pathId', coalesce(c.path_id, l.path_id),
      'title', c.title, 'summary', c.summary, 'category', c.category, 'kind', c.kind,
      'sourceId', c.source_id, 'sourceSha256', encode(sha256(convert_to(c.html, 'UTF8')), 'hex'), 'html', c.html
    ) order by c.sort_order, c.title), '[]'::jsonb)
  from public.academy_capsules c
  left join public.academy_lessons l on l.id = c.lesson_id
  where c.status = 'published' and (l.id is null or l.status = 'published')
$$;

create or replace function private.academy_locked_json(p_user uuid) returns jsonb
language sql stable security definer set search_path = '' as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'contentId', rp.content_id, 'title', coalesce(v.title, rp.content_id), 'mode', rp.mode,
      'message', rp.user_message, 'qualificationId', rp.qualification_id, 'qualificationName', q.name,
      'pathType', rp.path_type
    ) order by rp.content_id), '[]'::jsonb)
  from public.academy_resource_policies rp
  join public.contents c on c.id = rp.content_id
  left join public.content_versions v on v.content_id = c.id and v.version_number = c.active_version
  left join public.academy_qualifications q on q.id = rp.qualification_id
  where rp.mode = 'locked' and private.academy_withholds(p_user, rp.content_id)
$$;

revoke all on all functions in schema private from public;

-- ---------------------------------------------------------------- member functions

create or replace function public.get_my_academy() returns jsonb
language sql stable security definer set search_path = '' as $$
  with caller as (select private.require_member() as uid)
  select jsonb_build_object(
    'paths', coalesce((
      select jsonb_agg(jsonb_build_object(
        'id', p.id, 'code', p.code, 'title', p.title, 'description', p.description, 'status', p.status,
        'sortOrder', p.sort_order,
        'completed', private.academy_path_completed(caller.uid, p.id),
        'prerequisites', coalesce((
          select jsonb_agg(jsonb_build_object(
            'pathId', pre.prerequisite_path_id, 'title', pp.title, 'mode', pre.mode,
            'completed', private.academy_path_completed(caller.uid, pre.prerequisite_path_id)) order by pp.sort_order, pp.title)
          from public.academy_path_prerequisites pre
          join public.academy_paths pp on pp.id = pre.prerequisite_path_id
          where pre.path_id = p.id), '[]'::jsonb),
        'lessons', coalesce((
          select jsonb_agg(jsonb_build_object(
            'id', l.id, 'pathId', l.path_id, 'code', l.code, 'title', l.title, 'summary', l.summary,
            'sortOrder', l.sort_order, 'status', l.status,
            'progress', case
              when lp.completed_at is not null then 'completed'
              when lp.user_id is not null then 'in_progress'
              else 'not_started' end,
            'completedAt', private.iso(lp.completed_at),
            'contentReference', l.content_reference) order by l.sort_order, l.title)
          from public.academy_lessons l
          left join public.academy_lesson_progress lp on lp.lesson_id = l.id and lp.user_id = caller.uid
          where l.path_id = p.id and l.status = 'published'), '[]'::jsonb),
        'assessments', coalesce((
          select jsonb_agg(jsonb_strip_nulls(jsonb_build_object(
            'id', a.id, 'code', a.code, 'kind', a.kind, 'title', a.title, 'description', a.description,
            'pathId', a.path_id, 'lessonId', a.lesson_id, 'status', a.status, 'importance', a.importance,
            'passingPercent', a.passing_percent, 'version', a.version,
            'bestScore', (select max(t.score_percent) from public.academy_attempts t
                           where t.user_id = caller.uid and t.assessment_id = a.id),
            'passed', private.academy_assessment_passed(caller.uid, a.id)))
            -- Questions go in after the strip, which is only meant to drop a missing bestScore.
            || jsonb_build_object('questions', coalesce((
              select jsonb_agg(jsonb_build_object(
                'id', q.id, 'prompt', q.prompt, 'explanation', q.explanation, 'points', q.points, 'sortOrder', q.sort_order,
                -- No isCorrect: the answer key stays on the server.
                'options', coalesce((
                  select jsonb_agg(jsonb_build_object('id', o.id, 'label', o.label, 'sortOrder', o.sort_order)
                                   order by o.sort_order, o.id)
                  from public.academy_options o where o.question_id = q.id), '[]'::jsonb)) order by q.sort_order, q.id)
              from public.academy_questions q where q.assessment_id = a.id), '[]'::jsonb))
            order by a.code)
          from public.academy_assessments a
          where a.path_id = p.id and a.status = 'published'), '[]'::jsonb)
      ) order by p.sort_order, p.title)
      from public.academy_paths p
      where p.status = 'published'), '[]'::jsonb),
    'capsules', private.academy_capsules_json(),
    'qualifications', coalesce((
      select jsonb_agg(jsonb_build_object(
        'id', q.id, 'code', q.code, 'name', q.name, 'description', q.description, 'category', q.category,
        'active', q.active, 'grantMode', q.grant_mode, 'accessGroupId', q.access_group_id,
        'eligible', private.academy_eligible(caller.uid, q.id),
        'held', private.academy_qualification_held(caller.uid, q.id),
        'transmissionType', q.transmission_type, 'transmissionText', q.transmission_text,
        'transmissionPathId', q.transmission_path_id, 'transmissionAssessmentId', q.transmission_assessment_id,
        'conditions', coalesce((
          select jsonb_agg(jsonb_build_object(
            'id', c.id, 'type', c.type, 'pathId', c.path_id, 'assessmentId', c.assessment_id,
            'qualificationId', c.required_qualification_id, 'lessonId', c.lesson_id, 'sortOrder', c.sort_order)
            order by c.sort_order, c.id)
          from public.academy_qualification_conditions c where c.qualification_id = q.id), '[]'::jsonb)
      ) order by q.name)
      from public.academy_qualifications q
      where q.active), '[]'::jsonb),
    'lockedResources', private.academy_locked_json(caller.uid)
  )
  from caller
$$;

create or replace function public.set_my_academy_lesson_progress(
  p_lesson_id text, p_completed boolean default true, p_format_version integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_member();
  lesson public.academy_lessons;
begin
  perform private.require_format_version(p_format_version);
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

create or replace function public.submit_academy_assessment(
  p_assessment_id text, p_answers jsonb, p_format_version integer default null
) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := private.require_member();
  assessment public.academy_assessments;
  total integer;
  earned integer;
  score numeric(5, 2);
  attempt_id uuid;
  feedback jsonb;
begin
  perform private.require_format_version(p_format_version);
  select a.* into assessment from public.academy_assessments a
   where a.id = p_assessment_id and a.status = 'published';
  if not found then
    raise exception 'assessment not found';
  end if;
  if jsonb_typeof(p_answers) is distinct from 'object' then
    raise exception 'answers must be an object';
  end if;
  select coalesce(sum(q.points), 0),
         coalesce(sum(q.points) filter (where o.id is not null and p_answers ->> q.id = o.id), 0),
         coalesce(jsonb_agg(jsonb_build_object(
           'questionId', q.id, 'correct', coalesce(p_answers ->> q.id = o.id, false),
           'correctOptionId', o.id, 'explanation', q.explanation) order by q.sort_order, q.id), '[]'::jsonb)
    into total, earned, feedback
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

revoke execute on function
  public.get_my_academy(),
  public.set_my_academy_lesson_progress(text, boolean, integer),
  public.submit_academy_assessment(text, jsonb, integer)
from public, anon, authenticated, service_role;
grant execute on function
  public.get_my_academy(),
  public.set_my_academy_lesson_progress(text, boolean, integer),
  public.submit_academy_assessment(text, jsonb, integer)
to authenticated;
