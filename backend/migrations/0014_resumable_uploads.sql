-- Uploads sent in pieces: the object's row reserves its name from the
-- start (so no other upload takes it), its bytes arrive as parts, and it
-- gets its object_data row (size, digest, type) only with its last byte:
-- until then it is neither served, signed nor usable by a draft.
create table if not exists storage.resumable_uploads (
  object_id uuid primary key references storage.objects (id) on delete cascade,
  owner uuid not null,
  upload_length bigint not null check (upload_length > 0),
  received bigint not null default 0 check (received >= 0 and received <= upload_length),
  mime_type text not null,
  cache_control text not null,
  created_at timestamptz not null default now()
);
revoke all on table storage.resumable_uploads from public;
