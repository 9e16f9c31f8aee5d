// What a reading needs from the window: the library it reads from, the member's settings and
// where to keep them, and how to close it.

import type { ReadonlySignal } from '@preact/signals';
import type { OfficialPart } from '../content/catalogue-build';
import type { SharedIcon, SharedImage } from '../content/shared-assets';
import type { PersonalDataV1 } from '../library/account/personal-data';
import type { PersonalLibrary } from '../library/account/personal-library';
import type { ReadingTarget } from './model/reading-opening';
import type { ReaderPreferences } from './reader-preferences';

/** What the reader shows in place of the section until it is closed. */
export interface Reading {
  target: ReadingTarget;
  title: string;
  /** A content opened on its PDF: the viewer shows it, nothing is assembled. */
  pdfUrl?: string;
}

export interface ReaderPorts extends ReaderPreferences {
  official: ReadonlySignal<OfficialPart>;
  sharedIcons: ReadonlySignal<SharedIcon[]>;
  sharedImages: ReadonlySignal<SharedImage[]>;
  personalData: ReadonlySignal<PersonalDataV1>;
  /** The member's own documents, where this runtime keeps them. */
  personal: Pick<PersonalLibrary, 'contents' | 'documents' | 'urls'> | null;
  closeReader(): void;
  /** The page's network status. */
  online?: ReadonlySignal<boolean>;
  /** Where a copy of the resource kept on this device plays from; null when none is kept here. */
  keptMediaUrl?(resourceId: string): Promise<string | null>;
}
