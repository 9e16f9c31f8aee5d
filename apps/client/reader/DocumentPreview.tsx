import { useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import type { WorkingContentEntry } from '../content/catalogue';
import { isHtmlDocument, type StructuredDocument } from '../content/documents';
import type { SharedIcon, SharedImage } from '../content/shared-assets';
import type { AssetUrls } from './model/block-render';
import { renderPart } from './model/part-pipeline';
import { applyLayers } from './model/post-process';
import type { ReaderSettings } from './model/reader-settings';
import { readerStyleVariables } from './model/reader-theme';
import './reader.css';

export interface DocumentPreviewProps {
  document: StructuredDocument;
  title: string;
  /** Image addresses by resource key or id. */
  assets: AssetUrls;
  sharedIcons: readonly SharedIcon[];
  sharedImages: readonly SharedImage[];
  settings: ReaderSettings;
}

// A document not yet in the library, shown as a reading of it would be: the same pipeline, the
// member's display settings, every layer shown and the house IAST presentation.
export function DocumentPreview({ document, title, assets, sharedIcons, sharedImages, settings }: DocumentPreviewProps) {
  const rendered = useMemo(() => {
    const content = { id: 'preview', title, resources: [] } as unknown as WorkingContentEntry;
    try {
      return { html: renderPart({ content, document }, 0, { personalImageUrls: assets, sharedIcons, sharedImages, partCount: 1 }), error: '' };
    } catch (failure) {
      return { html: '', error: failure instanceof Error && failure.message ? failure.message : 'Le texte n’a pas pu être affiché.' };
    }
  }, [document, title, assets, sharedIcons, sharedImages]);
  const column = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (column.current) applyLayers(column.current, {});
  }, [rendered]);

  return (
    <div class="reader-column" ref={column} style={readerStyleVariables(settings)}>
      {rendered.error && <p class="reader-failure">{rendered.error}</p>}
      <article class="reader-part">
        <div
          class={`structured-document${isHtmlDocument(document) ? ' native-html-document vm-iast-quillore' : ''}`}
          dangerouslySetInnerHTML={{ __html: rendered.html }}
        />
      </article>
    </div>
  );
}
