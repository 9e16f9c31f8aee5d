// The archive reader's worker: it answers the page's requests for one archive (see archive-reader.ts).

import { archiveWorkerHandler, type ArchiveRequest } from './archive-reader';

const handle = archiveWorkerHandler();
const scope = self as unknown as { postMessage(message: unknown, transfer: Transferable[]): void; onmessage: ((event: MessageEvent<ArchiveRequest>) => void) | null };

scope.onmessage = (event) => {
  void handle(event.data).then(({ reply, transfer }) => scope.postMessage(reply, transfer));
};
