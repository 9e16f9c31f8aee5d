// The demo member's steps in the window, shared by the member walk and the window benchmarks.

import { By, until, type WebDriver, type WebElement } from 'selenium-webdriver';

export interface DemoAccount {
  email: string;
  password: string;
  displayName: string;
}

export const DEMO_MEMBER: DemoAccount = { email: 'membre@demo.vorameline.test', password: 'membre-demo', displayName: 'Membre de démonstration' };
export const DEMO_EDITOR: DemoAccount = { email: 'editeur@demo.vorameline.test', password: 'editeur-demo', displayName: 'Éditeur de démonstration' };
export const DEMO_ADMIN: DemoAccount = { email: 'admin@demo.vorameline.test', password: 'admin-demo', displayName: 'Administrateur de démonstration' };

/** Fills the sign-in form once it shows and waits for the account's space. */
export async function signInAs(driver: WebDriver, account: DemoAccount): Promise<void> {
  await driver.wait(until.elementLocated(By.css('input[name=email]')), 30_000);
  await driver.findElement(By.css('input[name=email]')).sendKeys(account.email);
  await driver.findElement(By.css('input[name=password]')).sendKeys(account.password);
  await driver.findElement(By.css('button[type=submit]')).click();
  await driver.wait(until.elementLocated(By.css('.space')), 30_000);
}

export const signInAsDemoMember = (driver: WebDriver): Promise<void> => signInAs(driver, DEMO_MEMBER);

/** Opens the library from the sidebar; the titles listed. */
export async function openLibrary(driver: WebDriver): Promise<string[]> {
  await driver.findElement(By.xpath("//nav//button[normalize-space()='Bibliothèque']")).click();
  await driver.wait(until.elementLocated(By.css('.library-entry')), 30_000);
  return Promise.all((await driver.findElements(By.css('.library-entry strong'))).map((title) => title.getText()));
}

/**
 * Clicks an element after bringing it to the middle of the window: scrolled only as far as the
 * bottom edge, it may sit under a notification, which then takes the click.
 */
export async function clickInView(driver: WebDriver, element: WebElement): Promise<void> {
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", element);
  await element.click();
}
