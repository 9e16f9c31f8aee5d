// Where the member is: the section read from the location hash, and the hash written for it.

import { signal } from '@preact/signals';

export const SECTIONS = ['home', 'library', 'academy', 'satsang', 'account', 'settings'] as const;
export type Section = (typeof SECTIONS)[number];

// The part after "#" and an optional "/", up to the first "?" or "&"; anything unknown is home.
export function sectionFromHash(hash: string): Section {
  const name = hash.replace(/^#/, '').replace(/^\//, '').split(/[?&]/, 1)[0] ?? '';
  return (SECTIONS as readonly string[]).includes(name) && name !== 'home' ? (name as Section) : 'home';
}

export function hashForSection(section: Section): string {
  return section === 'home' ? '#/' : `#/${section}`;
}

// The administration pages are separate paths: from them a section is a full navigation.
export function locationForSection(section: Section): string {
  return `/${hashForSection(section)}`;
}

export const PRIMARY_ENTRIES: ReadonlyArray<{ section: Section; label: string }> = [
  { section: 'home', label: 'Accueil' },
  { section: 'library', label: 'Bibliothèque' },
  { section: 'academy', label: 'Académie' },
  { section: 'satsang', label: 'Satsang' },
];

export const ADMIN_PATHS = ['/admin', '/admin/icons', '/admin/images', '/admin/access', '/admin/academy'] as const;
export type AdminPath = (typeof ADMIN_PATHS)[number];

export const ADMINISTRATION_ENTRIES: ReadonlyArray<{ path: AdminPath; label: string }> = [
  { path: '/admin', label: 'Partagé' },
  { path: '/admin/icons', label: 'Icônes partagées' },
  { path: '/admin/images', label: 'Images partagées' },
  { path: '/admin/access', label: 'Comptes et droits' },
  { path: '/admin/academy', label: 'Académie' },
];

/** The section on screen and the reading shown over it, kept in step with the location's hash. */
export function createNavigation<R>(location: { hash(): string; setHash(hash: string): void }) {
  const activeSection = signal<Section>('home');
  const reading = signal<R | null>(null);

  function navigate(section: Section) {
    reading.value = null;
    activeSection.value = section;
    const hash = hashForSection(section);
    if (location.hash() !== hash) location.setHash(hash);
  }

  function hashChanged() {
    activeSection.value = sectionFromHash(location.hash());
  }

  function closeReader() {
    reading.value = null;
  }

  return { activeSection, reading, navigate, hashChanged, closeReader };
}
