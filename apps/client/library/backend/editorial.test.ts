import { describe, expect, it } from 'vitest';
import { htmlDocumentOf } from '../../testing/long-document';
import type { BackendClient } from './client';
import { createEditorialService, EDITORIAL_MESSAGES, type DraftToSave, type EditorialStorage, type ResourceToSave } from './editorial';
import { readEditorialResource, type EditorialResource } from './editorial-records';
import { createStorageUpload, type UploadRequest } from './storage-upload';

const USER = 'u1';
const htmlDocument = htmlDocumentOf('<main class="vm-document"><p data-vm-layer="iast">Namaste</p></main>', { title: 'Rudram' });

async function sha256(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

interface Setup {
  answers?: Record<string, unknown>;
  refusals?: Record<string, string>;
  signedIn?: boolean;
  gate?: string;
  removeFails?: string;
  files?: Record<string, Uint8Array>;
  status?: number;
}

function setup(options: Setup = {}) {
  const log: string[] = [];
  const sent: Record<string, Record<string, unknown>> = {};
  const stored = new Map<string, Blob>();
  const removed: string[][] = [];
  const backend = {
    auth: { getSession: async () => ({ data: { session: options.signedIn === false ? null : { user: { id: USER } } } }) },
    rpc: (name: string, params: Record<string, unknown>) => {
      log.push(name);
      sent[name] = params;
      const refusal = options.refusals?.[name];
      return Promise.resolve(refusal ? { data: null, error: { message: refusal } } : { data: options.answers?.[name] ?? null, error: null });
    },
  } as unknown as BackendClient;
  const storage: EditorialStorage = {
    upload: async (path, body, _type, onProgress) => {
      log.push(`upload ${path}`);
      onProgress(body.size / 2);
      stored.set(path, body);
      onProgress(body.size);
    },
    remove: async (paths) => {
      removed.push([...paths]);
      if (options.removeFails) throw new Error(options.removeFails);
      for (const path of paths) stored.delete(path);
    },
    signedUrl: async (path, expiresIn) => `https://files.test/${path}?e=${expiresIn}`,
  };
  let next = 0;
  const service = createEditorialService({
    client: () => backend,
    requireAdmin: async () => {
      log.push('gate');
      if (options.gate) throw new Error(options.gate);
    },
    storage: () => storage,
    randomUuid: () => `f${++next}`,
    fetch: (async (url: string) => {
      const path = new URL(url).pathname.slice(1);
      const bytes = options.files?.[path];
      return new Response(bytes ? (bytes as Uint8Array<ArrayBuffer>) : null, { status: options.status ?? (bytes ? 200 : 404) });
    }) as typeof fetch,
  });
  return { service, log, sent, stored, removed };
}

const resource = (patch: Partial<ResourceToSave>): ResourceToSave => ({
  key: 'k',
  resourceId: null,
  kind: 'pdf',
  role: 'printable',
  title: 'T',
  isPrimary: false,
  downloadAllowed: true,
  source: { type: 'external', url: 'https://v.test/1' },
  ...patch,
});

const draft = (resources: ResourceToSave[], patch: Partial<DraftToSave> = {}): DraftToSave => ({
  draftId: 'd1',
  expectedRevision: null,
  contentId: null,
  title: 'Rudram',
  description: 'Texte',
  kind: 'mantra',
  sourceContentId: 'vome:rudram',
  downloadAllowed: true,
  updateNote: '',
  updateImportance: 'new',
  resources,
  previousResources: [],
  ...patch,
});

describe('editorial calls', () => {
  it('need a signed-in member, then the administration gate, before any call', async () => {
    const signedOut = setup({ signedIn: false });
    await expect(signedOut.service.dashboard()).rejects.toThrow(EDITORIAL_MESSAGES.signedOut);
    expect(signedOut.log).toEqual([]);

    const closed = setup({ gate: 'Une mise à jour d’Zodozi Quillore est nécessaire pour accéder à l’administration.' });
    await expect(closed.service.capabilities()).rejects.toThrow('accéder à l’administration');
    expect(closed.log).toEqual(['gate']);
  });

  it('translate the backend’s refusals', async () => {
    const { service } = setup({ refusals: { archive_editorial_content: 'stale active content version' } });
    await expect(service.archive('c1', 2)).rejects.toThrow('Le document a été modifié ailleurs. Recharge la page avant de recommencer.');
  });

  it('publish with each dependency code once', async () => {
    const { service, sent } = setup({ answers: { publish_editorial_draft_with_shared_assets: { contentId: 'c1', versionNumber: 1 } } });
    expect(await service.publish('d1', 2, ['lotus', 'conch', 'lotus'], ['map', 'map'])).toEqual({ contentId: 'c1', versionNumber: 1, versionLabel: '1.0.0' });
    expect(sent.publish_editorial_draft_with_shared_assets).toEqual({
      p_draft_id: 'd1',
      p_expected_revision: 2,
      p_shared_icon_codes: ['lotus', 'conch'],
      p_shared_image_codes: ['map'],
    });
  });
});

describe('saving a draft', () => {
  it('uploads new bytes under the member’s draft folder, sends every record, then removes what the server lists', async () => {
    const pdf = new File([new Uint8Array([1, 2, 3, 4])], 'Rudram.pdf', { type: '' });
    const saved = {
      id: 'd1',
      revision: 1,
      resources: [{ key: 'reader', storagePath: 'drafts/u1/d1/reader/f1.json' }],
      removableStoragePaths: ['drafts/u1/d1/pdf/old.pdf', 'elsewhere/x.pdf'],
    };
    const { service, sent, log, removed } = setup({ answers: { save_editorial_draft_binary_v2: saved } });
    const progress: number[] = [];
    const result = await service.saveDraft(
      draft(
        [
          resource({ key: 'reader', kind: 'structured_text', role: 'reader_content', isPrimary: true, source: { type: 'document', document: htmlDocument } }),
          resource({ key: 'pdf-a', source: { type: 'file', file: pdf } }),
          resource({ key: 'old', source: { type: 'reference', storagePath: 'drafts/u1/d0/old/x.mp3', mimeType: 'audio/mpeg', sha256: 'ab', byteSize: 9 } }),
          resource({ key: 'video-a', kind: 'video', role: 'reference_video', downloadAllowed: false }),
        ],
        { previousResources: [{ storagePath: 'drafts/u1/d1/pdf/old.pdf' }] },
      ),
      ({ sent: done, total }) => progress.push(done / total),
    );

    expect(result.revision).toBe(1);
    expect(log.filter((line) => line.startsWith('upload'))).toEqual(['upload drafts/u1/d1/reader/f1.json', 'upload drafts/u1/d1/pdf-a/f2.pdf']);
    expect(log.indexOf('upload drafts/u1/d1/pdf-a/f2.pdf')).toBeLessThan(log.indexOf('save_editorial_draft_binary_v2'));
    const params = sent.save_editorial_draft_binary_v2!;
    expect(params.p_format_version).toBe(1);
    expect(params.p_expected_revision).toBeNull();
    const records = params.p_resources as Record<string, unknown>[];
    const documentBytes = new TextEncoder().encode(JSON.stringify(htmlDocument));
    expect(records[0]).toMatchObject({
      key: 'reader',
      formatVersion: 1,
      mimeType: 'application/vnd.vorameline.html-document+json',
      byteSize: documentBytes.byteLength,
      sha256: await sha256(documentBytes),
      storagePath: 'drafts/u1/d1/reader/f1.json',
      isPrimary: true,
    });
    expect(records[1]).toMatchObject({ formatVersion: null, mimeType: 'application/pdf', byteSize: 4, sha256: await sha256(new Uint8Array([1, 2, 3, 4])) });
    expect(records[2]).toMatchObject({ locationType: 'storage', storagePath: 'drafts/u1/d0/old/x.mp3', sha256: 'ab', byteSize: 9 });
    expect(records[3]).toMatchObject({ locationType: 'external', externalUrl: 'https://v.test/1', byteSize: 0, storagePath: null, downloadAllowed: false });
    // Only the listed file under the member's own folder goes.
    expect(removed).toEqual([['drafts/u1/d1/pdf/old.pdf']]);
    expect(progress.at(-1)).toBe(1);
  });

  it('leaves no new file behind when the save function refuses', async () => {
    const { service, stored, removed } = setup({ refusals: { save_editorial_draft_binary_v2: 'stale editorial draft revision' } });
    const file = new File([new Uint8Array(10)], 'son.mp3', { type: 'audio/mpeg' });
    await expect(service.saveDraft(draft([resource({ key: 'audio-a', kind: 'audio', source: { type: 'file', file } })], { expectedRevision: 3 }))).rejects.toThrow(
      'Ce document a été modifié depuis son ouverture.',
    );
    expect(removed).toEqual([['drafts/u1/d1/audio-a/f1.mp3']]);
    expect(stored.size).toBe(0);
  });

  it.each<[string, ResourceToSave, string]>([
    ['an empty file', resource({ source: { type: 'file', file: new File([], 'vide.pdf') } }), 'Le fichier « vide.pdf » est vide.'],
    ['a link of another scheme', resource({ source: { type: 'external', url: 'ftp://v.test/1' } }), 'Le lien externe doit utiliser HTTP ou HTTPS.'],
    ['an invalid document', resource({ kind: 'structured_text', source: { type: 'document', document: { schema: 'x' } } }), 'Document invalide : '],
  ])('refuses %s before uploading anything', async (_case, bad, message) => {
    const { service, log } = setup();
    await expect(service.saveDraft(draft([bad]))).rejects.toThrow(message);
    expect(log).toEqual(['gate']);
  });
});

describe('discarding and purging', () => {
  it('removes the files a discard answers, and reports a storage failure', async () => {
    const answers = { discard_editorial_draft: { storagePaths: ['drafts/u1/d1/a.pdf'] } };
    const ok = setup({ answers });
    await ok.service.discardDraft('d1', 2);
    expect(ok.removed).toEqual([['drafts/u1/d1/a.pdf']]);
    const failing = setup({ answers, removeFails: 'Storage indisponible' });
    await expect(failing.service.discardDraft('d1', 2)).rejects.toThrow('Storage indisponible');
  });

  it('turns a purge’s storage failure into a warning', async () => {
    const answers = { purge_archived_editorial_content: { storagePaths: ['drafts/u1/d1/a.pdf', 'drafts/u1/d1/b.pdf'] } };
    expect(await setup({ answers }).service.purge('c1', 2)).toBe('');
    expect(await setup({ answers, removeFails: 'refus' }).service.purge('c1', 2)).toBe(
      'Le document a été supprimé, mais le nettoyage de 2 fichiers techniques dans Storage a échoué : refus',
    );
  });
});

describe('reading stored files', () => {
  const bytes = new TextEncoder().encode(JSON.stringify(htmlDocument));
  const stored = async (patch: Partial<EditorialResource> = {}): Promise<EditorialResource> => ({
    ...readEditorialResource({ key: 'reader', title: 'Lecteur', storagePath: 'drafts/u1/d1/reader/a.json', byteSize: bytes.byteLength, sha256: await sha256(bytes) }),
    ...patch,
  });

  it('loads and validates a structured text', async () => {
    const { service } = setup({ files: { 'drafts/u1/d1/reader/a.json': bytes } });
    expect(await service.loadStructuredText(await stored())).toEqual(htmlDocument);
  });

  it.each<[string, Partial<EditorialResource>, Setup, string]>([
    ['without a hash', { sha256: null }, {}, 'La ressource structurée est incomplète.'],
    ['unreachable', {}, { status: 403 }, 'Ressource serveur indisponible (403).'],
    ['of another size', { byteSize: 5 }, {}, 'La taille du document serveur est invalide.'],
    ['of another hash', { sha256: 'a'.repeat(64) }, {}, 'L’empreinte du document serveur est invalide.'],
  ])('refuses a structured text %s', async (_case, patch, options, message) => {
    const { service } = setup({ files: { 'drafts/u1/d1/reader/a.json': bytes }, ...options });
    await expect(service.loadStructuredText(await stored(patch))).rejects.toThrow(message);
  });

  it('refuses a document that is not JSON, or not a valid document', async () => {
    const garbage = new TextEncoder().encode('{nope');
    const invalid = new TextEncoder().encode('{"schema":"vorameline.document"}');
    const { service } = setup({ files: { 'a/garbage.json': garbage, 'a/invalid.json': invalid } });
    await expect(service.loadStructuredText(await stored({ storagePath: 'a/garbage.json', byteSize: garbage.byteLength, sha256: await sha256(garbage) }))).rejects.toThrow(
      'Le document serveur n’est pas un JSON lisible.',
    );
    await expect(service.loadStructuredText(await stored({ storagePath: 'a/invalid.json', byteSize: invalid.byteLength, sha256: await sha256(invalid) }))).rejects.toThrow(
      /^Document serveur invalide : /,
    );
  });

  it('downloads a stored file, named in its checks', async () => {
    const { service } = setup({ files: { 'drafts/u1/d1/reader/a.json': bytes } });
    expect(await service.downloadResource(await stored())).toEqual(bytes);
    await expect(service.downloadResource(await stored({ byteSize: 0 }))).rejects.toThrow('La ressource « Lecteur » n’est pas un fichier téléchargeable.');
    await expect(service.downloadResource(await stored({ byteSize: 3 }))).rejects.toThrow('La taille de « Lecteur » est invalide.');
    await expect(service.downloadResource(await stored({ sha256: 'b'.repeat(64) }))).rejects.toThrow('L’empreinte de « Lecteur » est invalide.');
  });
});

describe('upload with progress', () => {
  it('sends the file itself, without overwrite, and reports the bytes sent', async () => {
    const seen: { url: string; headers: Record<string, string>; body: Blob | null } = { url: '', headers: {}, body: null };
    const request = {
      status: 200,
      responseText: '{}',
      upload: { onprogress: null },
      onload: null,
      onerror: null,
      onabort: null,
      open: (_method: string, url: string) => void (seen.url = url),
      setRequestHeader: (name: string, value: string) => void (seen.headers[name] = value),
      send(body: Blob) {
        seen.body = body;
        this.upload.onprogress?.({ loaded: 5 });
        this.onload?.();
      },
    } as UploadRequest & { upload: { onprogress: ((event: { loaded: number }) => void) | null } };
    const upload = createStorageUpload(
      { url: 'http://127.0.0.1:54321', publishableKey: 'sb_publishable_abcdefghijkl', runtime: 'desktop', accessToken: async () => 'tok', makeRequest: () => request },
      'vorameline-content-resources',
      0,
    );
    const file = new File([new Uint8Array(10)], 'son.mp3', { type: 'audio/mpeg' });
    const progress: number[] = [];
    await upload('drafts/u1/d1/audio a/f1.mp3', file, 'audio/mpeg', (sent) => progress.push(sent));
    expect(seen.url).toBe('http://127.0.0.1:54321/storage/v1/object/vorameline-content-resources/drafts/u1/d1/audio%20a/f1.mp3');
    expect(seen.body).toBe(file);
    expect(seen.headers).toMatchObject({ 'x-upsert': 'false', 'cache-control': 'max-age=0', 'content-type': 'audio/mpeg', authorization: 'Bearer tok' });
    expect(progress).toEqual([5, 10]);

    const refusing = { ...request, status: 400, responseText: '{"message":"The resource already exists"}', send(this: UploadRequest) { this.onload?.(); } };
    const failing = createStorageUpload(
      { url: 'http://127.0.0.1:54321', publishableKey: 'k', runtime: 'web', accessToken: async () => 'tok', makeRequest: () => refusing as UploadRequest },
      'b',
      0,
    );
    await expect(failing('p', file, 'audio/mpeg', () => undefined)).rejects.toThrow('The resource already exists');
  });
});
