-- Who may write and remove stored files. Editors upload under their own
-- prefixes only (drafts/<id>/, shared-icons/<id>/, shared-images/<id>/) and
-- never replace a file; a file that a content version still serves is never
-- removed, whoever asks.

create or replace function private.is_own_upload_path(p_user uuid, p_path text) returns boolean
language sql immutable set search_path = '' as $$
  select p_user is not null
     and p_path ~ ('^(drafts|shared-icons|shared-images)/' || p_user::text || '/[^/]')
     -- No empty, "." or ".." segments: a path names one place only.
     and p_path !~ '(^|/)\.{0,2}(/|$)'
     and length(p_path) <= 1024
$$;

create or replace function private.can_upload_object(p_user uuid, p_bucket text, p_path text) returns boolean
language sql stable security definer set search_path = '' as $$
  select p_bucket = 'vorameline-content-resources'
     and coalesce((private.capabilities(p_user) ->> 'canEdit')::boolean, false)
     and private.is_own_upload_path(p_user, p_path)
$$;

create or replace function private.can_remove_object(p_user uuid, p_bucket text, p_path text) returns boolean
language sql stable security definer set search_path = '' as $$
  select p_bucket = 'vorameline-content-resources'
     and coalesce((private.capabilities(p_user) ->> 'canEdit')::boolean, false)
     and (private.is_own_upload_path(p_user, p_path) or coalesce((private.capabilities(p_user) ->> 'isAdmin')::boolean, false))
     and not exists (
       select 1 from public.content_resources r
        where r.location_type = 'storage' and r.storage_path = p_path
     )
$$;

revoke all on all functions in schema private from public;
