-- Demo library for a local backend. Applied by `npm run seed` on every
-- scripts/start.sh, after the demo accounts (seed/accounts.ts), so every
-- statement must be safe to run again (ON CONFLICT DO NOTHING).
-- Sizes and digests of stored files are never written here: src/seed.ts
-- measures seed/files/ into pg_temp.seed_files first, and rows read them.

insert into public.content_categories (id, label, description, sort_order) values
  ('mantra', 'Mantras', 'Formules sacrées à réciter.', 10),
  ('shanti', 'Invocations de paix', 'Śānti mantra d’ouverture et de clôture.', 20)
on conflict (id) do nothing;

-- Demo roles: the editor edits and publishes, the administrator does everything.
insert into public.editorial_roles (user_id, role) values
  ('00000000-0000-4000-8000-0000000000e1', 'publisher'),
  ('00000000-0000-4000-8000-0000000000a1', 'admin')
on conflict do nothing;

-- A practice group: the restricted content below is for its members only.
insert into public.access_groups (id, name, description) values
  ('groupe-pratique', 'Groupe de pratique', 'Membres ayant reçu la transmission du mahāmṛtyuñjaya.')
on conflict do nothing;
insert into public.access_group_members (group_id, user_id) values
  ('groupe-pratique', '00000000-0000-4000-8000-0000000000e1')
on conflict do nothing;

insert into public.contents (id, kind, visibility, active_version) values
  ('gayatri-mantra', 'mantra', 'all_authenticated', 1),
  ('shanti.purnamadah', 'shanti', 'all_authenticated', 1),
  ('mahamrityunjaya', 'mantra', 'restricted', 1),
  ('shanti.sahanavavatu', 'shanti', 'all_authenticated', 1)
on conflict (id) do nothing;

insert into public.content_access_groups (content_id, group_id) values
  ('mahamrityunjaya', 'groupe-pratique')
on conflict do nothing;

insert into public.content_versions
  (content_id, version_number, version_label, title, description, library_tags, library_deities, update_importance, published_at)
values
  ('gayatri-mantra', 1, '1.0.0', 'Gāyatrī mantra', 'Le mantra du Ṛgveda adressé à Savitṛ, avec translittération et traduction.',
   '{mantra,ṛgveda}', '{Savitṛ}', 'new', '2026-01-15T08:00:00Z'),
  ('shanti.purnamadah', 1, '1.0.0', 'Śānti mantra : pūrṇam adaḥ', 'L’invocation de l’Īśa upaniṣad.',
   '{upaniṣad,śānti}', '{}', 'new', '2026-01-15T08:00:00Z'),
  ('mahamrityunjaya', 1, '1.0.0', 'Mahāmṛtyuñjaya mantra', 'Réservé au groupe de pratique.',
   '{mantra,ṛgveda}', '{Śiva}', 'new', '2026-01-20T08:00:00Z'),
  ('shanti.sahanavavatu', 1, '1.0.0', 'Śānti mantra : saha nāv avatu', 'L’invocation du maître et de l’élève, en couches.',
   '{upaniṣad,śānti}', '{}', 'new', '2026-01-22T08:00:00Z')
on conflict do nothing;

insert into public.content_resources
  (content_id, version_number, resource_id, resource_key, kind, role, title, is_primary, offline_policy,
   byte_size, mime_type, sha256, location_type, storage_path)
select r.content_id, 1, r.resource_id, 'text', 'structured_text', 'reader_content', r.title, true, 'automatic',
       f.byte_size,
       case when f.path like '%.html.json' then 'application/vnd.vorameline.html-document+json'
            else 'application/vnd.vorameline.document+json' end,
       f.sha256, 'storage', f.path
  from (values
    ('gayatri-mantra', 'gayatri-mantra.text', 'Texte', 'library/gayatri-mantra.json'),
    ('shanti.purnamadah', 'shanti.purnamadah.text', 'Texte', 'library/purnamadah.json'),
    ('mahamrityunjaya', 'mahamrityunjaya.text', 'Texte', 'library/mahamrityunjaya.json'),
    ('shanti.sahanavavatu', 'shanti.sahanavavatu.text', 'Texte', 'library/sahanavavatu.html.json')
  ) as r (content_id, resource_id, title, path)
  join pg_temp.seed_files f on f.path = r.path
on conflict do nothing;

-- A printable sheet beside the text of the Gāyatrī.
insert into public.content_resources
  (content_id, version_number, resource_id, resource_key, kind, role, title, is_primary, offline_policy,
   byte_size, mime_type, sha256, location_type, storage_path, position)
select 'gayatri-mantra', 1, 'gayatri-mantra.pdf', 'pdf', 'pdf', 'printable', 'Fiche imprimable', false, 'optional',
       f.byte_size, 'application/pdf', f.sha256, 'storage', f.path, 1
  from pg_temp.seed_files f where f.path = 'library/gayatri-mantra.pdf'
on conflict do nothing;

-- A morning practice: the three mantras in order, with one option group.
-- The restricted one shows only to those who may read it.
insert into public.official_practices (id, title, description, option_groups) values
  ('sandhya.matin', 'Sandhyā du matin', 'Récitation du matin.',
   '[{"id": "repetitions", "label": "Répétitions", "cardinality": "exactly_one",
      "choices": [{"id": "trois", "label": "Trois fois", "default": true}, {"id": "onze", "label": "Onze fois"}]}]')
on conflict (id) do nothing;
insert into public.official_practice_items (practice_id, position, content_id) values
  ('sandhya.matin', 1, 'shanti.purnamadah'),
  ('sandhya.matin', 2, 'gayatri-mantra'),
  ('sandhya.matin', 3, 'mahamrityunjaya')
on conflict do nothing;

insert into public.shared_icons
  (id, code, category, keywords, translations, storage_path, sha256, byte_size, width, height)
select '5e1c0a2e-0000-4000-8000-000000000001', 'diya', 'Offrandes rituelles',
       '{"fr": ["lampe", "flamme"], "en": ["lamp", "flame"]}',
       '{"fr": {"name": "Lampe à huile", "alt": "Lampe à huile allumée"}, "en": {"name": "Oil lamp", "alt": "Lit oil lamp"}}',
       f.path, f.sha256, f.byte_size, f.width, f.height
  from pg_temp.seed_files f
 where f.path = 'shared-icons/00000000-0000-4000-8000-0000000000e1/5e1c0a2e-0000-4000-8000-000000000001/diya.png'
on conflict do nothing;

-- Academy: a short path whose completion earns the "Récitant" qualification,
-- which brings its holder into the practice group (and so to the restricted mantra).
insert into public.academy_paths (id, code, title, description, status, sort_order) values
  ('initiation', 'initiation', 'Initiation à la récitation', 'Le souffle, puis la Gāyatrī.', 'published', 10)
on conflict do nothing;

insert into public.academy_lessons (id, path_id, code, title, summary, status, sort_order, content_reference)
-- Codes follow the rule the academy administration saves them under: no dots.
select l.id, 'initiation', replace(l.id, '.', '-'), l.title, l.summary, 'published', l.sort_order,
       jsonb_build_object(
         'schema', 'vorameline.academy-lesson-html', 'version', 1, 'sourceVersion', '1', 'sourceId', l.id,
         -- Digest of the lesson text, computed here rather than written out.
         'sourceSha256', encode(sha256(convert_to(l.html, 'UTF8')), 'hex'),
         'html', l.html, 'assets', '[]'::jsonb, 'externalLinks', '[]'::jsonb)
  from (values
    ('initiation.souffle', 'Le souffle', 'Respirer avant de réciter.', 1,
     '<article><h2>Le souffle</h2><p>Assieds-toi, dos droit. Trois respirations lentes avant de commencer.</p></article>'),
    ('initiation.gayatri', 'La Gāyatrī', 'Le mantra, syllabe par syllabe.', 2,
     '<article><h2>La Gāyatrī</h2><p lang="sa">तत्सवितुर्वरेण्यं</p><p>tat savitur vareṇyaṃ : « cette splendeur adorable de Savitṛ ».</p></article>')
  ) as l (id, title, summary, sort_order, html)
on conflict do nothing;

insert into public.academy_assessments (id, code, kind, title, path_id, status, importance, passing_percent) values
  ('initiation.quiz', 'initiation-quiz', 'assessment', 'Questions sur la Gāyatrī', 'initiation', 'published', 'required_for_qualification', 70)
on conflict do nothing;

insert into public.academy_questions (id, assessment_id, prompt, explanation, points, sort_order) values
  ('initiation.quiz.q1', 'initiation.quiz', 'De quel texte vient la Gāyatrī ?', 'Ṛgveda 3.62.10.', 1, 1),
  ('initiation.quiz.q2', 'initiation.quiz', 'À quelle divinité s’adresse-t-elle ?', 'Savitṛ, le soleil qui éveille.', 1, 2),
  ('initiation.quiz.q3', 'initiation.quiz', 'Que fait-on avant de réciter ?', 'Trois respirations lentes.', 1, 3)
on conflict do nothing;

insert into public.academy_options (id, question_id, label, is_correct, sort_order) values
  ('initiation.quiz.q1.a', 'initiation.quiz.q1', 'Le Ṛgveda', true, 1),
  ('initiation.quiz.q1.b', 'initiation.quiz.q1', 'La Bhagavad-gītā', false, 2),
  ('initiation.quiz.q2.a', 'initiation.quiz.q2', 'Gaṇeśa', false, 1),
  ('initiation.quiz.q2.b', 'initiation.quiz.q2', 'Savitṛ', true, 2),
  ('initiation.quiz.q3.a', 'initiation.quiz.q3', 'Trois respirations lentes', true, 1),
  ('initiation.quiz.q3.b', 'initiation.quiz.q3', 'Rien de particulier', false, 2)
on conflict do nothing;

insert into public.academy_qualifications (id, code, name, description, grant_mode, access_group_id, transmission_path_id) values
  ('recitant', 'recitant', 'Récitant', 'A suivi l’initiation à la récitation.', 'automatic', 'groupe-pratique', 'initiation')
on conflict do nothing;
insert into public.academy_qualification_conditions (id, qualification_id, type, path_id, sort_order) values
  ('recitant.initiation', 'recitant', 'path_completed', 'initiation', 1)
on conflict do nothing;

-- An evening practice whose first text can splice the Gāyatrī in (an
-- inclusion declared in the document) and whose close is optional.
insert into public.official_practices (id, title, description, option_groups) values
  ('sandhya.soir', 'Sandhyā du soir', 'Invocation du soir, avec ou sans la Gāyatrī.',
   '[{"id": "cloture", "label": "Clôture", "cardinality": "zero_or_one",
      "choices": [{"id": "silence", "label": "Un temps de silence", "default": true}, {"id": "om", "label": "Trois oṃ"}]}]')
on conflict (id) do nothing;
insert into public.official_practice_items (practice_id, position, content_id) values
  ('sandhya.soir', 1, 'shanti.sahanavavatu'),
  ('sandhya.soir', 2, 'shanti.purnamadah')
on conflict do nothing;

insert into public.academy_capsules (id, lesson_id, title, summary, category, kind, source_id, html, sort_order) values
  ('initiation.gayatri.savitr', 'initiation.gayatri', 'Qui est Savitṛ ?', 'Le soleil qui met en mouvement.', 'Divinités',
   'le_saviez_vous', 'initiation.gayatri.savitr',
   '<p>Savitṛ est le soleil en tant qu’il éveille et met en mouvement ; son nom vient de la racine <em>sū</em>, « impulser ».</p>', 1)
on conflict do nothing;

-- The rest of the library: four more texts (two HTML documents, two block
-- documents) in three more categories.
insert into public.content_categories (id, label, description, sort_order) values
  ('stotra', 'Strophes de louange', 'Strophes adressées à une divinité.', 30),
  ('upanishad', 'Upaniṣad', 'Strophes des upaniṣad, lues et commentées.', 40),
  ('gita', 'Bhagavad-gītā', 'Strophes choisies de la Bhagavad-gītā.', 50)
on conflict (id) do nothing;

insert into public.contents (id, kind, visibility, active_version) values
  ('shanti.asatoma', 'shanti', 'all_authenticated', 1),
  ('upanishad.isha-1', 'upanishad', 'all_authenticated', 1),
  ('stotra.vakratunda', 'stotra', 'all_authenticated', 1),
  ('gita.2-47', 'gita', 'all_authenticated', 1)
on conflict (id) do nothing;

insert into public.content_versions
  (content_id, version_number, version_label, title, description, library_tags, library_deities, update_importance, published_at)
values
  ('shanti.asatoma', 1, '1.0.0', 'Śānti mantra : asato mā sad gamaya', 'L’invocation de la Bṛhadāraṇyaka upaniṣad, avec une récitation à écouter ligne par ligne.',
   '{upaniṣad,śānti,audio}', '{}', 'new', '2026-01-25T08:00:00Z'),
  ('upanishad.isha-1', 1, '1.0.0', 'Īśa upaniṣad, strophe 1', 'La première strophe, avec une explication.',
   '{upaniṣad}', '{Īśa}', 'new', '2026-01-26T08:00:00Z'),
  ('stotra.vakratunda', 1, '1.0.0', 'Vakratuṇḍa mahākāya', 'La strophe à Gaṇeśa qui ouvre les pratiques.',
   '{stotra}', '{Gaṇeśa}', 'new', '2026-01-27T08:00:00Z'),
  ('gita.2-47', 1, '1.0.0', 'Bhagavad-gītā 2.47', 'L’action sans attachement à ses fruits, mot à mot.',
   '{gītā}', '{Kṛṣṇa}', 'new', '2026-01-28T08:00:00Z')
on conflict do nothing;

insert into public.content_resources
  (content_id, version_number, resource_id, resource_key, kind, role, title, is_primary, offline_policy,
   byte_size, mime_type, sha256, location_type, storage_path)
select r.content_id, 1, r.content_id || '.text', 'text', 'structured_text', 'reader_content', 'Texte', true, 'automatic',
       f.byte_size,
       case when f.path like '%.html.json' then 'application/vnd.vorameline.html-document+json'
            else 'application/vnd.vorameline.document+json' end,
       f.sha256, 'storage', f.path
  from (values
    ('shanti.asatoma', 'library/asatoma.html.json'),
    ('upanishad.isha-1', 'library/isha-1.html.json'),
    ('stotra.vakratunda', 'library/vakratunda.json'),
    ('gita.2-47', 'library/gita-2-47.json')
  ) as r (content_id, path)
  join pg_temp.seed_files f on f.path = r.path
on conflict do nothing;

-- The recitation the asato mā's cues play (key "recitation"). It is made
-- while seeding (seed/recording.ts); without espeak-ng and sox there is no
-- such file, no row, and the cues show as unavailable.
insert into public.content_resources
  (content_id, version_number, resource_id, resource_key, kind, role, title, is_primary, offline_policy,
   byte_size, mime_type, sha256, location_type, storage_path, position)
select 'shanti.asatoma', 1, 'shanti.asatoma.recitation', 'recitation', 'audio', 'attachment', 'Récitation', false, 'optional',
       f.byte_size, 'audio/ogg', f.sha256, 'storage', f.path, 1
  from pg_temp.seed_files f where f.path = 'library/asatoma.recitation.ogg'
on conflict do nothing;

-- More shared icons, and two shared images, placed by code in the HTML texts.
insert into public.shared_icons
  (id, code, category, keywords, translations, storage_path, sha256, byte_size, width, height)
select i.id::uuid, i.code, 'Offrandes rituelles', i.keywords::jsonb, i.translations::jsonb,
       f.path, f.sha256, f.byte_size, f.width, f.height
  from (values
    ('5e1c0a2e-0000-4000-8000-000000000002', 'lotus', 'shared-icons/00000000-0000-4000-8000-0000000000e1/5e1c0a2e-0000-4000-8000-000000000002/lotus.png',
     '{"fr": ["lotus", "fleur"], "en": ["lotus", "flower"]}',
     '{"fr": {"name": "Lotus", "alt": "Fleur de lotus"}, "en": {"name": "Lotus", "alt": "Lotus flower"}}'),
    ('5e1c0a2e-0000-4000-8000-000000000003', 'kalasha', 'shared-icons/00000000-0000-4000-8000-0000000000e1/5e1c0a2e-0000-4000-8000-000000000003/kalasha.png',
     '{"fr": ["vase", "eau"], "en": ["pot", "water"]}',
     '{"fr": {"name": "Kalaśa", "alt": "Vase rituel rempli d’eau"}, "en": {"name": "Kalasha", "alt": "Ritual water pot"}}')
  ) as i (id, code, path, keywords, translations)
  join pg_temp.seed_files f on f.path = i.path
on conflict do nothing;

insert into public.shared_images
  (id, code, kind, category, tags, decorative, translations, storage_path, mime_type, sha256, byte_size, width, height)
select i.id::uuid, i.code, i.kind, i.category, i.tags::text[], i.decorative, i.translations::jsonb,
       f.path, 'image/png', f.sha256, f.byte_size, f.width, f.height
  from (values
    ('5e1c0a2e-0000-4000-8000-000000000101', 'yantra', 'diagram', 'Diagrammes', '{yantra,méditation}', false,
     'shared-images/00000000-0000-4000-8000-0000000000e1/5e1c0a2e-0000-4000-8000-000000000101/yantra.png',
     '{"fr": {"name": "Yantra", "alt": "Deux triangles entrelacés dans un cercle", "caption": "Un yantra simple"},
       "en": {"name": "Yantra", "alt": "Two interlaced triangles in a circle", "caption": "A simple yantra"}}'),
    ('5e1c0a2e-0000-4000-8000-000000000102', 'frise-lotus', 'ornament', 'Ornements', '{lotus,frise}', true,
     'shared-images/00000000-0000-4000-8000-0000000000e1/5e1c0a2e-0000-4000-8000-000000000102/frise-lotus.png',
     '{"fr": {"name": "Frise de lotus", "alt": "", "caption": ""}, "en": {"name": "Lotus border", "alt": "", "caption": ""}}')
  ) as i (id, code, kind, category, tags, decorative, path, translations)
  join pg_temp.seed_files f on f.path = i.path
on conflict do nothing;

-- What the HTML texts above place by code, as a publication records it.
insert into public.content_version_shared_assets (content_id, version_number, icon_id)
select u.content_id, 1, s.id
  from (values ('upanishad.isha-1', 'diya'), ('upanishad.isha-1', 'lotus')) as u (content_id, code)
  join public.shared_icons s on s.code = u.code
on conflict do nothing;
insert into public.content_version_shared_assets (content_id, version_number, image_id)
select u.content_id, 1, s.id
  from (values ('upanishad.isha-1', 'yantra'), ('shanti.asatoma', 'frise-lotus')) as u (content_id, code)
  join public.shared_images s on s.code = u.code
on conflict do nothing;
