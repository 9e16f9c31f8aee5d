-- Accounts, sessions and e-mail links of the local identity service.
-- The columns other migrations rely on (auth.users.id, email,
-- email_confirmed_at, raw_user_meta_data) have the hosted identity
-- service's names, so the member-space functions read them the same way in
-- both places. Only the gateway's own connection touches these tables.

create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null,
  encrypted_password text not null,
  email_confirmed_at timestamptz,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb not null default '{"provider": "email", "providers": ["email"]}',
  raw_user_meta_data jsonb not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
-- Addresses are compared without case: "Ana@x" and "ana@x" are one account.
create unique index if not exists users_email_lower_key on auth.users (lower(email));

-- One row per signed-in device; a global sign-out deletes them all, and
-- their refresh tokens with them.
create table if not exists auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  refreshed_at timestamptz
);
create index if not exists sessions_user_id_idx on auth.sessions (user_id);

-- Only a SHA-256 of each token is kept, so a copy of the table signs nobody in.
-- A used token stays (revoked) so that its reuse can be told from a made-up one.
create table if not exists auth.refresh_tokens (
  id bigserial primary key,
  token_hash text not null unique,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  revoked boolean not null default false,
  created_at timestamptz not null default now()
);

-- Tokens of the links sent by e-mail (confirm an account, reset a password,
-- confirm a new address); hashed like refresh tokens, usable once.
create table if not exists auth.one_time_tokens (
  id bigserial primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  kind text not null check (kind in ('signup', 'recovery', 'email_change')),
  token_hash text not null unique,
  new_email text,
  created_at timestamptz not null default now(),
  used_at timestamptz
);
create index if not exists one_time_tokens_user_kind_idx on auth.one_time_tokens (user_id, kind, created_at);

-- Mail that would have been sent. A developer (or a test) reads the link
-- here instead of from a mailbox.
create table if not exists auth.outbox (
  id bigserial primary key,
  recipient text not null,
  kind text not null,
  subject text not null,
  link_path text not null,
  created_at timestamptz not null default now()
);

revoke all on all tables in schema auth from public;
revoke all on all sequences in schema auth from public;
