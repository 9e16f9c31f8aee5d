// A member's own practice as it is kept in their personal data: a titled list of contents.

/** The three optional texts may be sent as null or left out; a load leaves out those without value. */
export interface PersonalCompositionItem {
  id: string;
  contentId: string;
  titleSnapshot?: string | null;
  versionSeen?: string | null;
  legacyKey?: string | null;
}

export interface PersonalComposition {
  id: string;
  title: string;
  items: PersonalCompositionItem[];
  createdAt: string;
  updatedAt: string;
}
