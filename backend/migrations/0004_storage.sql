-- Stored files: one private bucket for the program's content resources.
-- The local backend keeps the bytes in the database (bytea), which keeps a
-- seed or a reset one transaction; the hosted store has its own objects
-- table, hence IF NOT EXISTS and a separate table for the bytes.

create table if not exists storage.buckets (
  id text primary key,
  name text not null unique,
  public boolean not null default false,
  created_at timestamptz not null default now()
);

create table if not exists storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text not null references storage.buckets (id),
  name text not null,
  owner uuid,
  metadata jsonb not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (bucket_id, name)
);

-- The bytes, their size and digest, measured when written.
create table if not exists storage.object_data (
  object_id uuid primary key references storage.objects (id) on delete cascade,
  byte_size bigint not null check (byte_size >= 0),
  sha256 text not null check (sha256 ~ '^[0-9a-f]{64}$'),
  mime_type text not null default 'application/octet-stream',
  cache_control text not null default 'max-age=3600',
  data bytea not null,
  check (octet_length(data) = byte_size)
);

insert into storage.buckets (id, name, public) values
  ('vorameline-content-resources', 'vorameline-content-resources', false)
on conflict (id) do nothing;

revoke all on all tables in schema storage from public;

-- Who may have a signed URL for a stored file. A member: the files of the
-- active version of contents they may read (suspension and restrictions
-- apply here too, not only in the catalogue). An editor (not suspended):
-- any file of the bucket, since drafts and their files are theirs to manage.
create or replace function private.can_sign_object(p_user uuid, p_bucket text, p_path text) returns boolean
language sql stable security definer set search_path = '' as $$
  select p_user is not null
     and p_bucket = 'vorameline-content-resources'
     and exists (select 1 from storage.objects o where o.bucket_id = p_bucket and o.name = p_path)
     and (
       (private.capabilities(p_user) ->> 'canEdit')::boolean
       or exists (
         select 1
           from public.contents c
           join public.content_resources r on r.content_id = c.id and r.version_number = c.active_version
          where r.location_type = 'storage'
            and r.storage_path = p_path
            and private.can_read_content(p_user, c.id)
       )
     )
$$;
revoke all on function private.can_sign_object(uuid, text, text) from public;
