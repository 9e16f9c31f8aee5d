// Lesson and capsule HTML as the academy shows it: cleaned by the academy's sanitiser policy, and
// shown only when the content says where it comes from.

import { ACADEMY_LESSON_POLICY, sanitiseFragment } from '../../content/html-sanitiser';
import type { Capsule, LessonContent } from './academy-model';
import { isUsableLessonContent, SHA256_PATTERN } from './academy-rules';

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
