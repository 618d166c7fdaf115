// A loopback HTTP proxy in front of the catalogue service that can hold the next request to
// one endpoint until the test lets it through, so that a test acts while the program is
// known to wait for that answer: no clock decides when the request arrives or is answered.
import http from 'node:http';
import { once } from 'node:events';

export async function startHoldProxy(catalogue) {
  const target = new URL(catalogue.url);
  const holds = [];  // {path, arrived, resolveArrived, released, release}
  const sockets = new Set();

  const forward = (req, res) => {
    const upstream = http.request({
      host: target.hostname, port: target.port, method: req.method, path: req.url, headers: req.headers,
    }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => res.destroy());
    req.pipe(upstream);
  };

  const server = http.createServer((req, res) => {
    const path = req.url.split('?')[0];
    const hold = holds.find((h) => h.path === path && !h.taken);
    if (!hold) return forward(req, res);
    hold.taken = true;
    hold.resolveArrived();
    hold.released.then(() => forward(req, res));
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');

  return {
    url: `http://127.0.0.1:${server.address().port}/`,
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
      for (const s of sockets) s.destroy();
      server.close();
      await once(server, 'close');
    },
  };
}
