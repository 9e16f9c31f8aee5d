// Small readings for the resolution and assembly tests: HTML documents and practices held in maps,
// served by a loader that counts what it is asked for.

import type { WorkingContentEntry } from '../content/catalogue';
import { HTML_DOCUMENT_FORMAT, HTML_DOCUMENT_SCHEMA, type HtmlDocument } from '../content/documents';
import type { OptionGroup } from '../content/option-groups';
import type { ReadingLoader, ReadingPractice } from '../reader/model/option-resolution';

export function htmlDoc(bodyHtml: string, optionGroups?: OptionGroup[]): HtmlDocument {
  return {
    schema: HTML_DOCUMENT_SCHEMA,
    version: 1,
    format: HTML_DOCUMENT_FORMAT,
    language: 'fr',
    title: '',
    bodyHtml,
    layers: [],
    features: { iastQuillore: false, vedicAccents: false, endnotes: false },
    sections: [],
    ...(optionGroups ? { optionGroups } : {}),
  };
}

export function group(id: string, cardinality: OptionGroup['cardinality'], choices: [string, boolean?][], label = id): OptionGroup {
  return { id, label, cardinality, choices: choices.map(([choice, isDefault]) => ({ id: choice, label: choice, ...(isDefault ? { default: true } : {}) })) };
}

/** A conditional element: local without a kind, else an inclusion of `target`. */
export function conditional(choice: string, inner = '', kind?: 'document' | 'practice', target?: string): string {
  const include = kind ? ` data-vm-include="${kind}" data-vm-include-id="${target ?? ''}"` : '';
  return `<div data-vm-condition-choice="${choice}"${include}>${inner}</div>`;
}

export interface FixtureLoader extends ReadingLoader {
  calls: string[];
}

export function fixtureLoader(documents: Record<string, HtmlDocument>, practices: Record<string, Omit<ReadingPractice, 'id' | 'title'>> = {}): FixtureLoader {
  const calls: string[] = [];
  return {
    calls,
    loadDocument(id) {
      calls.push(`document:${id}`);
      const document = documents[id];
      if (document === undefined) throw new Error(`Contenu introuvable : ${id}`);
      return { id, title: `Titre ${id}`, document };
    },
    async loadPractice(id) {
      calls.push(`practice:${id}`);
      const practice = practices[id];
      if (practice === undefined) throw new Error('absente du catalogue local');
      return { id, title: `Pratique ${id}`, ...practice };
    },
  };
}

/** `d0` includes `d1`, which includes `d2`, … down to `d<n>`: n nested inclusions, all through choice `deep`. */
export function inclusionChain(n: number): Record<string, HtmlDocument> {
  const documents: Record<string, HtmlDocument> = {};
  for (let i = 0; i <= n; i += 1) {
    const body = i < n ? `<section><p>niveau ${i}</p>${conditional('deep', '', 'document', `d${i + 1}`)}</section>` : `<section><p>fond</p></section>`;
    documents[`d${i}`] = htmlDoc(body, i === 0 ? [group('profondeur', 'many', [['deep', true]])] : undefined);
  }
  return documents;
}

/** A library content; `kind` is the kind of its only resource (a structured text unless said otherwise). */
export function libraryContent(id: string, fields: Partial<WorkingContentEntry> = {}, kind = 'structured_text'): WorkingContentEntry {
  return {
    id,
    title: `Titre ${id}`,
    description: '',
    kind: 'liturgical_text',
    searchAliases: [],
    searchableText: '',
    activeVersion: 1,
    publishedVersion: '1.0.0',
    updatedAt: '',
    documentPath: `documents/${id}.json`,
    sourceArchiveSha256: '',
    updateNote: '',
    resources: [{ id: `r-${id}`, key: '', kind, role: 'primary', title: '', isPrimary: true, downloadAllowed: true, byteSize: 1 }],
    categoryLabel: '',
    updateImportance: 'minor',
    origin: 'server',
    documentSourceId: `server:${id}`,
    ...fields,
  };
}
