// Lesson and capsule HTML as the academy shows it: cleaned by the academy's sanitiser policy, and
// shown only when the content says where it comes from.

import type { Capsule, LessonContent } from './academy-model';
import { ACADEMY_LESSON_POLICY, isHttps, sanitiseFragment } from './html-sanitiser';

export const SHA256_PATTERN = /^[0-9a-f]{64}$/;

/** A lesson content complete enough to be shown (a digest of the wrong length is a corrupt one). */
export function isUsableLessonContent(content: LessonContent | undefined): content is LessonContent {
  return (
    content !== undefined &&
    typeof content.sourceVersion === 'string' &&
    typeof content.sourceId === 'string' &&
    typeof content.sourceSha256 === 'string' &&
    SHA256_PATTERN.test(content.sourceSha256) &&
    Array.isArray(content.assets) &&
    Array.isArray(content.externalLinks)
  );
}

export function lessonLinks(content: LessonContent | undefined): Array<{ label: string; url: string }> {
  if (!isUsableLessonContent(content)) return [];
  const links: Array<{ label: string; url: string }> = [];
  for (const entry of content.externalLinks as unknown[]) {
    if (entry === null || typeof entry !== 'object') continue;
    const { label, url } = entry as { label?: unknown; url?: unknown };
    if (typeof label === 'string' && typeof url === 'string' && isHttps(url)) links.push({ label, url });
  }
  return links;
}

/** The cleaned HTML of a fragment, rooted at its first element ("" without one). */
export function sanitiseHtml(html: string): string {
  return sanitiseFragment(html, ACADEMY_LESSON_POLICY);
}

export function sanitiseLesson(content: LessonContent | undefined): string {
  return isUsableLessonContent(content) ? sanitiseHtml(content.html) : '';
}

export function sanitiseCapsule(capsule: Capsule): string {
  return SHA256_PATTERN.test(capsule.sourceSha256) ? sanitiseHtml(capsule.html) : '';
}
