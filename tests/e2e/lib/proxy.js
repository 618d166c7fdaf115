// A loopback HTTP proxy in front of the catalogue service. `intercept({path, body, res,
// forward})` sees every request once its body has arrived and decides: answer it through
// `res`, pass it on now with `forward()`, or later; `forward(other)` passes it on to
// another catalogue service instead.
import http from 'node:http';
import { once } from 'node:events';

export async function startProxy(catalogue, intercept) {
  const target = new URL(catalogue.url);
  const sockets = new Set();

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const forward = (other = null) => {
        const to = other ? new URL(other.url) : target;
        const upstream = http.request({
          host: to.hostname, port: to.port, method: req.method, path: req.url, headers: req.headers,
        }, (reply) => {
          res.writeHead(reply.statusCode, reply.headers);
          reply.pipe(res);
        });
        upstream.on('error', () => res.destroy());
        upstream.end(body);
      };
      intercept({ path: req.url.split('?')[0], body, res, forward });
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');

  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    async stop() {
      for (const s of sockets) s.destroy();
      server.close();
      await once(server, 'close');
    },
  };
}
