-- Foundation: the roles requests run as and the schemas later features fill.
-- Must run unchanged on the hosted PostgreSQL 15, where some of this may
-- already exist, hence every step is conditional.

-- Roles are cluster-wide and may predate this database; NOLOGIN because only
-- the gateway's own connection switches into them, per request.
do $$
declare
  role_name text;
begin
  foreach role_name in array array['anon', 'authenticated', 'service_role'] loop
    if not exists (select 1 from pg_catalog.pg_roles where rolname = role_name) then
      execute format('create role %I nologin', role_name);
    end if;
  end loop;
end
$$;

grant usage on schema public to anon, authenticated, service_role;

-- Placeholders: accounts and sessions go in auth, file metadata in storage.
create schema if not exists auth;
create schema if not exists storage;
