// A warm rebuild: 500 published contents whose structured texts are all unchanged since the previous
// build, so that the build signs and fetches nothing and only rereads the rows.

import { bench, describe } from 'vitest';
import { buildOfficialPart, type OfficialPart } from './catalogue-build';
import type { BlockDocument } from './documents';
import { createFakeCatalogueBackend, publishText } from './fake-catalogue-backend';

const CONTENTS = 500;

function documentOf(index: number): BlockDocument {
  return {
    schema: 'vorameline.document',
    version: 1,
    language: 'sa',
    title: `Stotra ${index}`,
    blocks: Array.from({ length: 40 }, (_, verse) => ({
      type: 'verse' as const,
      original: 'ॐ नमः शिवाय '.repeat(4),
      transliteration: `oṃ namaḥ śivāya ${index}.${verse}`,
      translation: `Hommage à Śiva, strophe ${verse}`,
    })),
  };
}

const backend = createFakeCatalogueBackend();
for (let index = 0; index < CONTENTS; index += 1) {
  const row = await publishText(backend, {
    contentId: `stotra.${index}`,
    body: documentOf(index),
    columns: { library_categories: ['Śiva', 'Stotra'], library_tags: ['soir'], library_deities: ['Śiva'] },
  });
  // An external recording beside each text, as most contents carry one.
  backend.rows.push({ ...row, resource_id: `audio:${index}`, resource_kind: 'audio', location_type: 'external', storage_path: null, sha256: null, external_url: `https://media.test/${index}.mp3` });
}
const warm: OfficialPart = await buildOfficialPart(backend, null);
backend.signCalls = [];
backend.fetched = [];

describe('live catalogue build', () => {
  bench(`warm rebuild of ${CONTENTS} contents, every text reused`, async () => {
    await buildOfficialPart(backend, warm);
    if (backend.signCalls.length > 0 || backend.fetched.length > 0) throw new Error('a reused text was signed or fetched');
  });
});
