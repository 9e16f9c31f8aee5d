// Lesson contents for the tests: a raw backend value in the one format the client renders.

export const DIGEST = 'a'.repeat(64);

export const lessonContent = (html: string, extra: Record<string, unknown> = {}) => ({
  schema: 'vorameline.academy-lesson-html',
  version: 1,
  sourceVersion: '1',
  sourceId: 'lesson-source',
  sourceSha256: DIGEST,
  html,
  assets: [],
  externalLinks: [],
  ...extra,
});
