// One queue of tasks per account: a task starts once every earlier task of that account has
// settled, so writes that read the latest stored copy never interleave. A failed task does not
// block the next one.

export interface AccountChains {
  run<T>(accountId: string, task: () => Promise<T> | T): Promise<T>;
}

export function createAccountChains(): AccountChains {
  const tails = new Map<string, Promise<void>>();
  return {
    run(accountId, task) {
      const previous = tails.get(accountId) ?? Promise.resolve();
      const next = previous.then(task);
      const tail = next.then(
        () => undefined,
        () => undefined,
      );
      tails.set(accountId, tail);
      // An idle account keeps no entry.
      void tail.then(() => {
        if (tails.get(accountId) === tail) tails.delete(accountId);
      });
      return next;
    },
  };
}

/** What a write left in the store, and for which account: a caller shows it only while that account is current. */
export interface Stored<T> {
  accountId: string;
  document: T;
  /** False when the change gave the latest copy back unchanged and nothing was written. */
  written: boolean;
}
