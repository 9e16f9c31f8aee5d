import { useMemo, useRef } from 'preact/hooks';
import { createDocumentEditor } from '../document-editor/document-editor-session';
import { DocumentEditor } from '../document-editor/DocumentEditor';
import type { EditorRequest } from '../editorial/EditorialPage';
import { replaceSharedAssets } from '../../reader/model/shared-assets-render';

export interface EditorialDocumentEditorProps extends EditorRequest {
  confirm(question: string): boolean;
}

// The visual editor inside the editorial page: one editing session per document "Éditer" opened,
// picked images shown through object URLs, its preview drawn by the page with the reader's pipeline.
export function EditorialDocumentEditor({ opening, preview, sharedIcons, sharedImages, confirm }: EditorialDocumentEditorProps) {
  // Read when the session draws: new lists alone open no new session.
  const lists = useRef({ sharedIcons, sharedImages });
  lists.current = { sharedIcons, sharedImages };
  const session = useMemo(
    () =>
      createDocumentEditor(opening.document, {
        ...opening,
        objectUrl: (file) => URL.createObjectURL(file),
        releaseUrl: (url) => URL.revokeObjectURL(url),
        drawSharedAssets: (root) => replaceSharedAssets(root, lists.current.sharedIcons, lists.current.sharedImages),
        confirm,
      }),
    [opening, confirm],
  );
  const added = () => new Map([...session.state.value.addedImages].map(([key, image]) => [key, image.url]));
  return <DocumentEditor session={session} renderPreview={(document) => preview(document, added())} />;
}
