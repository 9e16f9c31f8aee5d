// Accessibility checks in the real window: axe-core run on the page as it stands, and what has
// keyboard focus. A screen fails on any violation of serious or critical impact.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { WebDriver } from 'selenium-webdriver';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const FAILING_IMPACTS = new Set(['serious', 'critical']);
/**
 * Findings the program keeps on purpose, each a rule and the elements it concerns. A note's return
 * link shows "↩ Retour" and is named "Revenir à l’appel de note": both texts are the program's own.
 */
const KEPT: readonly { rule: string; target: string }[] = [{ rule: 'label-content-name-mismatch', target: '.vm-endnote-return' }];
const kept = (rule: string, target: string) => KEPT.some((entry) => entry.rule === rule && target.includes(entry.target));

interface Violation {
  id: string;
  impact: string | null;
  help: string;
  nodes: { target: string[]; failureSummary?: string }[];
}

/** The serious and critical violations of the screen shown, one line per rule with the elements at fault. */
export async function accessibilityViolations(driver: WebDriver): Promise<string[]> {
  // Injected as the body of a WebDriver script: the page's content-security policy allows no eval.
  if (!(await driver.executeScript<boolean>('return typeof window.axe === "object"'))) {
    await driver.executeScript(`${axeSource}\n;if (typeof axe === 'object') window.axe = axe;`);
  }
  const violations = await driver.executeAsyncScript<Violation[] | string>(
    `const done = arguments[arguments.length - 1];
     window.axe.run(document, { resultTypes: ['violations'] })
       .then((results) => done(results.violations.map(({ id, impact, help, nodes }) =>
         ({ id, impact, help, nodes: nodes.map(({ target, failureSummary }) => ({ target: target.map(String), failureSummary })) }))))
       .catch((error) => done(String(error)));`,
  );
  if (typeof violations === 'string') throw new Error(`axe-core did not run: ${violations}`);
  return violations
    .filter((violation) => FAILING_IMPACTS.has(violation.impact ?? ''))
    .map((violation) => ({ ...violation, targets: violation.nodes.map((node) => node.target.join(' ')).filter((target) => !kept(violation.id, target)) }))
    .filter((violation) => violation.targets.length > 0)
    .map((violation) => `${violation.impact} ${violation.id} (${violation.help}): ${violation.targets.join(', ')}`);
}

/** Fails, listing them, when the screen shown has serious or critical violations. */
export async function expectAccessible(driver: WebDriver, screen: string): Promise<void> {
  const found = await accessibilityViolations(driver);
  if (found.length > 0) throw new Error(`${screen}: ${found.length} accessibility violation(s)\n${found.join('\n')}`);
}

/** What has focus: its tag, text, class, name and focus key, enough to tell a heading from a button. */
export async function focused(driver: WebDriver): Promise<{ tag: string; text: string; key: string | null; className: string; name: string | null }> {
  return driver.executeScript(
    `const element = document.activeElement;
     return { tag: element ? element.localName : '', text: element ? element.textContent.replace(/\\s+/g, ' ').trim() : '',
              key: element ? element.getAttribute('data-focus-key') : null, className: element ? String(element.className) : '',
              name: element ? element.getAttribute('name') : null };`,
  );
}
