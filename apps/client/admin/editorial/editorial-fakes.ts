// Stand-ins for the editorial page's tests: services that record their calls and answer from
// dashboards held in memory, and the page's other ports.

import type { EditorialService } from '../../library/backend/editorial';
import { readDraft, readPublication, type EditorialDashboard } from '../../library/backend/editorial-records';
import { readOfficialPractice, type OfficialPractice, type PracticesAdministration } from '../../library/backend/practices-administration';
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

/** The service with each call's name logged in `calls`. */
function recorded<S extends object>(service: S): S & { calls: string[] } {
  const calls: string[] = [];
  const record =
    (name: string, body: (...args: unknown[]) => Promise<unknown>) =>
    (...args: unknown[]): Promise<unknown> => {
      calls.push(name);
      return body(...args);
    };
  const wrapped = Object.fromEntries(Object.entries(service).map(([name, body]) => [name, record(name, body as (...args: unknown[]) => Promise<unknown>)])) as S;
  return { ...wrapped, calls };
}

export interface FakeService extends EditorialService {
  calls: string[];
}

export function fakeService(overrides: Partial<EditorialService> = {}): FakeService {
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
  return recorded(service);
}

export function samplePractices(): OfficialPractice[] {
  return [
    readOfficialPractice({
      id: 'p1',
      versionNumber: 2,
      versionLabel: '2.0.0',
      title: 'Pūjā du matin',
      description: 'Rituel quotidien',
      items: [
        { position: 2, contentId: 'gone', title: '', contentStatus: 'draft' },
        { position: 1, contentId: 'c1', title: 'Rudram (ancien titre)', contentStatus: 'published' },
      ],
      optionGroups: [{ id: 'opening', label: 'Ouverture', cardinality: 'exactly_one', choices: [{ id: 'short', label: 'Courte', default: true }] }],
    }),
    readOfficialPractice({ id: 'p2', status: 'archived', title: 'Ancienne pratique', description: 'x', items: [{ position: 1, contentId: 'c2', title: 'Ancien' }] }),
  ];
}

export interface FakePractices extends PracticesAdministration {
  calls: string[];
}

export function fakePractices(overrides: Partial<PracticesAdministration> = {}): FakePractices {
  return recorded<PracticesAdministration>({
    categories: async () => [{ id: 'stotra', label: 'Stotras', description: '', enabled: true, sortOrder: 1 }],
    saveCategory: async (category) => category,
    dashboard: async () => samplePractices(),
    savePractice: async (practice) => ({ id: practice.practiceId ?? 'p9', versionNumber: (practice.expectedVersion ?? 0) + 1, versionLabel: `${(practice.expectedVersion ?? 0) + 1}.0.0` }),
    archivePractice: async () => undefined,
    purgePractice: async () => undefined,
    ...overrides,
  });
}

export function fakePorts(service: EditorialService, overrides: Partial<EditorialPagePorts> = {}): EditorialPagePorts & { questions: string[]; saved: string[] } {
  const questions: string[] = [];
  const saved: string[] = [];
  let n = 0;
  return {
    service,
    practices: fakePractices(),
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
    randomBytes: (length) => new Uint8Array(length).fill(++n),
    questions,
    saved,
    ...overrides,
  };
}
