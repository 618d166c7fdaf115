// A proxy in front of the catalogue service that can hold the next request to one endpoint
// until the test lets it through, so that a test acts while the program is known to wait
// for that answer: no clock decides when the request arrives or is answered.
import { startProxy } from './proxy.js';

export async function startHoldProxy(catalogue) {
  const holds = [];  // {path, taken, arrived, resolveArrived, released, release}
  const proxy = await startProxy(catalogue, ({ path, forward }) => {
    const hold = holds.find((h) => h.path === path && !h.taken);
    if (!hold) return forward();
    hold.taken = true;
    hold.resolveArrived();
    hold.released.then(forward);
  });

  return {
    url: proxy.url,
    // Holds the next request to the endpoint ("app/addons/get_list_by_names"). `arrived`
    // resolves when the program has sent it; `release()` passes it on to the catalogue.
    hold(endpoint) {
      const hold = { path: `/${endpoint}`, taken: false };
      hold.arrived = new Promise((resolve) => { hold.resolveArrived = resolve; });
      hold.released = new Promise((resolve) => { hold.release = resolve; });
      holds.push(hold);
      return { arrived: hold.arrived, release: () => hold.release() };
    },
    async stop() {
      for (const h of holds) h.release();
      await proxy.stop();
    },
  };
}
