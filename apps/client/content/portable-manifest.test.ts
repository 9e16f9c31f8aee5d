import { describe, expect, it } from 'vitest';
import {
  comparePackage,
  exportItemId,
  isSafeLocalPath,
  normaliseLocalPath,
  packageIdOfKey,
  packageKey,
  validatePortableManifest,
  validateVomeManifest,
  type PortableManifest,
} from './portable-manifest';

const SHA = 'a'.repeat(64);

function manifest(schema = 'vorameline.vome'): Record<string, any> {
  return {
    schema,
    version: 1,
    item: { id: 'rudram', title: 'Rudram', description: '', version: 2, offlinePolicy: 'optional', category: { id: 'stotra', label: 'Stotras' } },
    release: { kind: 'content', note: 'Corrections.' },
    primaryResourceId: 'reader',
    resources: [
      { id: 'reader', kind: 'structured_text', role: 'reader_content', title: 'Texte', location: { type: 'local', path: 'resources/reader/document.json' } },
      { id: 'audio.1', kind: 'audio', role: 'pronunciation_example', title: 'Écoute', location: { type: 'local', path: 'a.mp3', sha256: SHA, byteSize: 3 } },
      { id: 'video', kind: 'video', role: 'reference_video', title: 'Vidéo', location: { type: 'external', url: 'https://example.org/v' } },
    ],
  };
}

type Edit = (value: Record<string, any>) => void;

describe('portable manifest validation', () => {
  it('accepts a complete manifest under both schemas, and one without item id or optional fields', () => {
    expect(validatePortableManifest(manifest())).toEqual({ valid: true, errors: [] });
    expect(validatePortableManifest(manifest('vorameline.meline')).valid).toBe(true);
    const bare = manifest();
    delete bare.item.id;
    bare.release = { kind: 'new', note: null };
    bare.item.id = '0b5c9e1e-2f4d-4a6b-8c1d-9e0f1a2b3c4d'.toUpperCase();
    expect(validateVomeManifest(bare).errors).toEqual([]);
  });

  it.each<[string, Edit, string[]]>([
    ['unknown schema and version', (m) => Object.assign(m, { schema: 'x', version: 2 }), ['Schéma portable inconnu.', 'Version portable inconnue.']],
    ['missing item', (m) => delete m.item, ['Les métadonnées de l’élément sont absentes.']],
    [
      'every item fault',
      (m) => (m.item = { id: 'Rudram', title: ' ', description: 3, version: 0, offlinePolicy: 'x', category: { id: 'Stotra', label: 'S' } }),
      [
        'L’identifiant de l’élément doit être un UUID ou un identifiant portable en minuscules.',
        'Le titre est obligatoire.',
        'La description doit être du texte.',
        'Le numéro de version doit être positif.',
        'Politique hors connexion inconnue.',
        'La catégorie est invalide.',
      ],
    ],
    ['blank category label', (m) => (m.item.category.label = ' '), ['La catégorie est invalide.']],
    ['unknown release kind', (m) => (m.release.kind = 'major'), ['Le type de publication est invalide.']],
    ['update without a note', (m) => (m.release.note = ' '), ['Une note est obligatoire pour une mise à jour.']],
    ['dependencies on a .meline', (m) => Object.assign(m, { schema: 'vorameline.meline', dependencies: {} }), ['Les dépendances partagées sont réservées aux paquets .vome.']],
    ['dependencies not an object', (m) => (m.dependencies = []), ['Les dépendances du paquet .vome doivent être un objet.']],
    [
      'faulty dependency lists',
      (m) => (m.dependencies = { sharedIcons: ['om', 'Om', 'om'], sharedImages: 'lotus', fonts: [] }),
      [
        'Dépendance .vome inconnue : fonts.',
        'Code d’icône partagée invalide : Om.',
        'Icône partagée déclarée plusieurs fois : om.',
        'La liste des images partagées doit être un tableau.',
      ],
    ],
    [
      'faulty image codes',
      (m) => (m.dependencies = { sharedImages: ['lotus', 'x', 'lotus'] }),
      ['Code d’image partagée invalide : x.', 'Image partagée déclarée plusieurs fois : lotus.'],
    ],
    ['blank primary resource', (m) => (m.primaryResourceId = ''), ['La ressource principale est obligatoire.']],
    ['primary resource unknown', (m) => (m.primaryResourceId = 'other'), ['La ressource principale n’existe pas dans le manifeste.']],
    ['no resources', (m) => (m.resources = []), ['Le paquet doit contenir au moins une ressource.', 'La ressource principale n’existe pas dans le manifeste.']],
    ['html under .meline', (m) => Object.assign(m, { schema: 'vorameline.meline' }).resources[0].kind = 'html', ['Ressource 1 : format inconnu.', 'La ressource principale n’existe pas dans le manifeste.']],
    [
      'faulty descriptors',
      (m) =>
        m.resources.push(
          'x',
          { id: 'audio.1', kind: 'sound', role: 'Main', title: '', offlinePolicy: 'never', location: null },
          { id: 'a..b', kind: 'pdf', role: 'printable', title: 'P', location: { type: 'local', path: 'sub/../../x.pdf', sha256: SHA.toUpperCase(), byteSize: -1 } },
          { id: 'l', kind: 'pdf', role: 'printable', title: 'L', location: { type: 'external', url: 'ftp://example.org/x' } },
          { id: 'm', kind: 'pdf', role: 'printable', title: 'M', location: { type: 'cloud' } },
        ),
      [
        'Ressource 4 invalide.',
        'Ressource 5 : identifiant dupliqué.',
        'Ressource 5 : format inconnu.',
        'Ressource 5 : rôle invalide.',
        'Ressource 5 : titre obligatoire.',
        'Ressource 5 : politique hors connexion invalide.',
        'Ressource 5 : emplacement absent.',
        'Ressource 6 : identifiant invalide.',
        'Ressource 6 : chemin local invalide.',
        'Ressource 6 : empreinte SHA-256 invalide.',
        'Ressource 6 : taille invalide.',
        'Ressource 7 : URL externe invalide.',
        'Ressource 8 : type d’emplacement inconnu.',
      ],
    ],
  ])('%s', (_name, edit, errors) => {
    const value = manifest();
    edit(value);
    expect(validatePortableManifest(value).errors).toEqual(errors);
  });

  it('labels its messages .vome and refuses the .meline schema when validating for export', () => {
    expect(validateVomeManifest(manifest('vorameline.meline')).errors).toEqual(['Schéma .vome inconnu.']);
    expect(validateVomeManifest(null).errors).toEqual(['Le manifeste .vome doit être un objet.']);
    expect(validatePortableManifest([manifest()]).errors).toEqual(['Le manifeste portable doit être un objet.']);
  });

  it('makes a primary resource with a faulty descriptor unknown', () => {
    const value = manifest();
    value.resources[0].title = '';
    expect(validatePortableManifest(value).errors).toEqual(['Ressource 1 : titre obligatoire.', 'La ressource principale n’existe pas dans le manifeste.']);
  });
});

describe('local paths', () => {
  it.each([
    ['docs/a.pdf', true],
    ['./docs\\a.pdf', true],
    ['..x/a.pdf', true],
    ['sub/../../x.pdf', false],
    ['../x.pdf', false],
    ['a\\..\\x.pdf', false],
    ['/etc/passwd', false],
    ['\\server\\x', false],
    ['C:/x.pdf', false],
    ['c:x.pdf', false],
    ['  ', false],
  ])('%s is safe: %s', (path, safe) => {
    expect(isSafeLocalPath(path)).toBe(safe);
  });

  it('turns backslashes into slashes and drops a leading "./"', () => {
    expect(normaliseLocalPath('./docs\\a.pdf')).toBe('docs/a.pdf');
  });
});

describe('package keys', () => {
  const of = (schema: string, id?: string) => ({ schema, item: { id } }) as unknown as PortableManifest;

  it.each([
    [of('vorameline.vome', 'rudram'), 'x.vome', 'vome:rudram'],
    [of('vorameline.meline', 'rudram'), 'x.meline', 'meline:rudram'],
    [of('vorameline.vome'), 'Pūjā_v2.1.vome', 'vome:puja'],
    [of('vorameline.meline'), 'dossier/Śiva Pañcākṣara-V1.2.0.MELINE', 'meline:siva-pancaksara'],
    [of('vorameline.vome'), 'Chant.2.zip', 'vome:chant-2'],
    [of('vorameline.vome'), '-v1.0.vome', 'vome:document'],
    [of('vorameline.vome'), 'ॐ.vome', 'vome:document'],
  ])('%# → %s', (value, filename, key) => {
    expect(packageKey(value, filename)).toBe(key);
  });

  it.each([
    ['rudram', 'vome:rudram', 'match'],
    ['rudram', 'meline:rudram', 'match'],
    ['rudram', 'vome:other', 'mismatch'],
    [undefined, 'vome:rudram', 'unknown'],
    ['rudram', 'content-42', 'unknown'],
    ['rudram', null, 'unknown'],
  ] as const)('item %s against key %s: %s', (id, key, expected) => {
    expect(comparePackage(of('vorameline.vome', id), key)).toBe(expected);
  });

  it('reads ids from keys and keeps only valid ones for an export', () => {
    expect(packageIdOfKey('meline:a.b')).toBe('a.b');
    expect(packageIdOfKey('personal:x')).toBeNull();
    expect(exportItemId('vome:rudram', 'fallback')).toBe('rudram');
    expect(exportItemId('vome:Pas Valide', 'fallback')).toBe('fallback');
    expect(exportItemId(null, 'fallback')).toBe('fallback');
  });
});
