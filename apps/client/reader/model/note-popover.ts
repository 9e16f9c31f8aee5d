// Where a note's pop-over opens: beside the pointer, kept inside the window with a 12 px margin,
// and low enough on screen to leave room for a few lines of the note.

export const NOTE_CLOSE_LABEL = 'Fermer la note';
export const NOTE_RETURN_LABEL = 'Revenir à l’appel de note';

export interface PopoverBox {
  width: number;
  left: number;
  top: number;
}

export function notePopoverBox(pointerX: number, pointerY: number, windowWidth: number, windowHeight: number): PopoverBox {
  const width = Math.min(420, Math.max(280, windowWidth - 24));
  return {
    width,
    left: Math.min(Math.max(12, pointerX + 12), Math.max(12, windowWidth - width - 12)),
    top: Math.min(Math.max(12, pointerY + 12), Math.max(12, windowHeight - 252)),
  };
}

/** "Note 3" from the call's text, white space collapsed; "Note" for a call without text. */
export function notePopoverTitle(callText: string): string {
  const call = callText.replace(/\s+/g, ' ').trim();
  return call === '' ? 'Note' : `Note ${call}`;
}
