// Stand-ins for the editorial page's tests: a service that records its calls and answers from a
// dashboard held in memory, and the page's other ports.

import type { EditorialService } from '../../library/backend/editorial';
import { readDraft, readPublication, type EditorialDashboard } from '../../library/backend/editorial-records';
import type { EditorialPagePorts } from './editorial-page';

export const storedReader = { key: 'reader', kind: 'structured_text', role: 'reader_content', title: 'Lecteur', isPrimary: true, storagePath: 'drafts/u1/d0/reader/a.json', sha256: 'aa', byteSize: 3 };

export function sampleDashboard(): EditorialDashboard {
  return {
    drafts: [readDraft({ id: 'd1', revision: 2, contentId: null, title: 'Gaṇapati', kind: 'stotra', categoryLabel: 'Stotras', updatedAt: '2026-03-04T10:00:00Z', resources: [storedReader] })],
    publications: [
      readPublication({ id: 'c1', title: 'Rudram', kind: 'stotra', categoryLabel: 'Stotras', activeVersion: 1, updateImportance: 'new', sourceContentId: 'vome:rudram', publishedAt: '2026-01-05T00:00:00Z', resources: [storedReader] }),
      readPublication({ id: 'c2', status: 'archived', title: 'Ancien', kind: 'stotra', categoryLabel: 'Stotras', activeVersion: 3, resources: [storedReader] }),
    ],
  };
}

export interface FakeService extends EditorialService {
  calls: string[];
}

export function fakeService(overrides: Partial<EditorialService> = {}): FakeService {
  const calls: string[] = [];
  const record =
    <A extends unknown[], R>(name: string, body: (...args: A) => Promise<R>) =>
    (...args: A): Promise<R> => {
      calls.push(name);
      return body(...args);
    };
  const service: EditorialService = {
    capabilities: async () => ({ canEdit: true, canPublish: true, isAdmin: true }),
    dashboard: async () => sampleDashboard(),
    saveDraft: async (draft) =>
      readDraft({
        id: draft.draftId,
        revision: (draft.expectedRevision ?? 0) + 1,
        contentId: draft.contentId,
        title: draft.title,
        sourceContentId: draft.sourceContentId,
        resources: draft.resources.map((resource) => ({ key: resource.key, kind: resource.kind, isPrimary: resource.isPrimary, storagePath: `drafts/u1/${draft.draftId}/${resource.key}/x` })),
      }),
    discardDraft: async () => undefined,
    publish: async () => ({ contentId: 'c9', versionNumber: 1, versionLabel: '1.0.0' }),
    archive: async () => undefined,
    purge: async () => '',
    downloadResource: async () => new Uint8Array([1]),
    loadStructuredText: async () => ({ schema: 'vorameline.document', version: 1, language: 'fr', title: 'Lecteur', blocks: [{ type: 'separator' }] }),
    resourceUrl: async () => 'https://files.test/x',
    ...overrides,
  };
  const recorded = Object.fromEntries(Object.entries(service).map(([name, body]) => [name, record(name, body as (...args: unknown[]) => Promise<unknown>)])) as unknown as EditorialService;
  return { ...recorded, calls };
}

export function fakePorts(service: EditorialService, overrides: Partial<EditorialPagePorts> = {}): EditorialPagePorts & { questions: string[]; saved: string[] } {
  const questions: string[] = [];
  const saved: string[] = [];
  let n = 0;
  return {
    service,
    identityAvailable: () => true,
    currentIdentity: async () => ({ accountId: 'u1' }),
    signIn: async () => undefined,
    signOut: async () => undefined,
    categories: async () => [{ id: 'stotra', label: 'Stotras', description: '', enabled: true, sortOrder: 1 }],
    sharedIcons: async () => [],
    sharedImages: async () => [],
    purgeEditorialTexts: async () => undefined,
    importPackage: async () => {
      throw new Error('no package here');
    },
    saveFile: (name) => void saved.push(name),
    confirm: (question) => {
      questions.push(question);
      return true;
    },
    randomUuid: () => `id${++n}`,
    questions,
    saved,
    ...overrides,
  };
}
