// The icon test bench's diagnostic document: one section per chosen icon showing it small, normal,
// large and as a block (and, on request, how a missing icon is replaced), as a reader document for
// the preview and as a `.vome` package to try the same page anywhere. Pure.

import { DOCUMENT_VERSION, HTML_DOCUMENT_FORMAT, HTML_DOCUMENT_SCHEMA, type HtmlDocument, type TocEntry } from './documents';
import { exportVomePackage, type VomeArchive } from './portable-package';
import { VOME_SCHEMA, type PortableManifest } from './portable-manifest';
import { displayName } from './shared-asset-rules';
import type { SharedIcon } from './shared-assets';
import { sha256Hex } from './sha256';
import { attributesHtml, escapeHtml } from '../reader/model/html-escape';

export const TEST_BENCH = {
  itemId: 'diagnostic-icones-partagees',
  title: 'Diagnostic des icônes partagées',
  description: 'Document technique temporaire pour vérifier le rendu et les dépendances des icônes partagées.',
  category: { id: 'liturgical_text', label: 'Texte liturgique' },
  resourceId: 'reader',
  path: 'document/index.html',
  mimeType: 'text/html; charset=utf-8',
  fileName: 'diagnostic-icones-partagees-v1.vome',
  missingCode: 'icone-inexistante',
} as const;

export const TEST_BENCH_MESSAGES = {
  noSelection: 'Sélectionne au moins une icône active pour créer le document de diagnostic.',
  created: (count: number) => `Document de diagnostic créé avec ${count} icône(s).`,
} as const;

const INSTRUCTION = 'Vérifie pour chaque icône son rendu en petite, normale et grande taille, puis en bloc, ainsi que son texte alternatif.';

export interface TestBenchOptions {
  /** The reader language the document is written for; icon names follow it when translated. */
  language: string;
  /** Adds a section with a code no icon has, to see its replacement. */
  showMissing: boolean;
}

/** The chosen icons in code order, as the package declares them. */
export const sortedIcons = (icons: readonly SharedIcon[]): SharedIcon[] => [...icons].sort((a, b) => (a.code < b.code ? -1 : a.code > b.code ? 1 : 0));

const icon = (code: string, attributes: ReadonlyArray<[string, string]>) => `<span${attributesHtml([['data-vm-icon', code], ...attributes])}></span>`;

function iconSection(code: string, title: string): string {
  const id = `icone-${code}`;
  return [
    `<section${attributesHtml([['id', `section-${code}`]])}>`,
    `<h2${attributesHtml([['id', id], ['class', 'vm-section-title'], ['data-vm-heading', '2']])}>${escapeHtml(title)}</h2>`,
    // One paragraph each: a paragraph shows a code once.
    `<p class="vm-paragraph">Petite : ${icon(code, [['data-vm-icon-size', 'small']])}</p>`,
    `<p class="vm-paragraph">Normale : ${icon(code, [['data-vm-icon-size', 'medium']])}</p>`,
    `<p class="vm-paragraph">Grande : ${icon(code, [['data-vm-icon-size', 'large']])}</p>`,
    `<p class="vm-paragraph">En bloc : ${icon(code, [['data-vm-icon-position', 'block']])}</p>`,
    '</section>',
  ].join('\n');
}

function sections(icons: readonly SharedIcon[], options: TestBenchOptions): Array<{ code: string; title: string }> {
  const named = sortedIcons(icons).map((entry) => ({ code: entry.code, title: `${entry.translations[options.language]?.name || displayName(entry)} — ${entry.code}` }));
  return options.showMissing ? [...named, { code: TEST_BENCH.missingCode, title: `Icône absente — ${TEST_BENCH.missingCode}` }] : named;
}

/** The `article.vm-document` of the diagnostic. */
export function diagnosticArticle(icons: readonly SharedIcon[], options: TestBenchOptions): string {
  return [
    `<article${attributesHtml([['class', 'vm-document'], ['lang', options.language]])}>`,
    `<h1 id="diagnostic-titre" class="vm-document-title" data-vm-heading="document">${escapeHtml(TEST_BENCH.title)}</h1>`,
    `<p class="vm-instruction" data-vm-layer="instruction">${escapeHtml(INSTRUCTION)}</p>`,
    ...sections(icons, options).map((section) => iconSection(section.code, section.title)),
    '</article>',
  ].join('\n');
}

/** The diagnostic as a reader document, for the preview. */
export function diagnosticDocument(icons: readonly SharedIcon[], options: TestBenchOptions): HtmlDocument {
  const toc: TocEntry[] = [{ id: 'diagnostic-titre', title: TEST_BENCH.title, level: 1 }, ...sections(icons, options).map((section) => ({ id: `icone-${section.code}`, title: section.title, level: 2 as const }))];
  return {
    schema: HTML_DOCUMENT_SCHEMA,
    version: DOCUMENT_VERSION,
    format: HTML_DOCUMENT_FORMAT,
    language: options.language,
    title: TEST_BENCH.title,
    bodyHtml: diagnosticArticle(icons, options),
    layers: ['instruction'],
    features: { iastQuillore: false, vedicAccents: false, endnotes: false },
    sections: toc,
  };
}

/** The diagnostic as the HTML page a package carries. */
export function diagnosticPage(icons: readonly SharedIcon[], options: TestBenchOptions): string {
  return [
    '<!DOCTYPE html>',
    `<html${attributesHtml([['lang', options.language]])}>`,
    '<head>',
    '<meta charset="utf-8">',
    `<title>${escapeHtml(TEST_BENCH.title)}</title>`,
    '</head>',
    '<body>',
    diagnosticArticle(icons, options),
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

export function diagnosticManifest(codes: readonly string[], page: { byteSize: number; sha256: string }): PortableManifest {
  return {
    schema: VOME_SCHEMA,
    version: 1,
    item: {
      id: TEST_BENCH.itemId,
      title: TEST_BENCH.title,
      description: TEST_BENCH.description,
      version: 1,
      offlinePolicy: 'online_only',
      category: { ...TEST_BENCH.category },
    },
    release: { kind: 'new', note: null },
    dependencies: { sharedIcons: [...codes].sort() },
    primaryResourceId: TEST_BENCH.resourceId,
    resources: [
      {
        id: TEST_BENCH.resourceId,
        kind: 'html',
        role: 'reader_content',
        title: TEST_BENCH.title,
        location: { type: 'local', path: TEST_BENCH.path, mimeType: TEST_BENCH.mimeType, byteSize: page.byteSize, sha256: page.sha256 },
      },
    ],
  };
}

export interface DiagnosticPackage extends VomeArchive {
  fileName: string;
  message: string;
}

/** The `.vome` package of the diagnostic; refused without any icon. */
export async function diagnosticPackage(icons: readonly SharedIcon[], options: TestBenchOptions): Promise<DiagnosticPackage> {
  if (icons.length === 0) throw new Error(TEST_BENCH_MESSAGES.noSelection);
  const page = new TextEncoder().encode(diagnosticPage(icons, options));
  const manifest = diagnosticManifest(
    icons.map((entry) => entry.code),
    { byteSize: page.byteLength, sha256: await sha256Hex(page) },
  );
  const archive = exportVomePackage(manifest, new Map([[TEST_BENCH.path, page]]));
  return { ...archive, fileName: TEST_BENCH.fileName, message: TEST_BENCH_MESSAGES.created(icons.length) };
}
