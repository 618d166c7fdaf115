// A loopback HTTP proxy in front of the catalogue service that answers chosen endpoints with
// a status and body of the test's own and keeps the form fields of every request to them, so
// that a test can show the program answers the service itself would never give.
import http from 'node:http';
import { once } from 'node:events';

export async function startAnswerProxy(catalogue) {
  const target = new URL(catalogue.url);
  const answers = new Map();  // path -> {status, body}
  const sent = new Map();     // path -> [URLSearchParams]
  const sockets = new Set();

  const server = http.createServer((req, res) => {
    const path = req.url.split('?')[0];
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      if (!sent.has(path)) sent.set(path, []);
      sent.get(path).push(new URLSearchParams(body.toString()));
      const answer = answers.get(path);
      if (answer) {
        res.writeHead(answer.status, { 'Content-Type': 'application/json; charset=utf-8' });
        res.end(answer.body);
        return;
      }
      const upstream = http.request({
        host: target.hostname, port: target.port, method: req.method, path: req.url, headers: req.headers,
      }, (reply) => {
        res.writeHead(reply.statusCode, reply.headers);
        reply.pipe(res);
      });
      upstream.on('error', () => res.destroy());
      upstream.end(body);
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
    // Answers the endpoint ("app/addons/get_list_by_names") with this status and body (an
    // object is sent as its JSON text) until `pass(endpoint)`.
    answer(endpoint, status, body) {
      answers.set(`/${endpoint}`, { status, body: typeof body === 'string' ? body : JSON.stringify(body) });
    },
    pass(endpoint) {
      answers.delete(`/${endpoint}`);
    },
    // The form fields of each request sent to the endpoint so far.
    sent: (endpoint) => sent.get(`/${endpoint}`) ?? [],
    async stop() {
      for (const s of sockets) s.destroy();
      server.close();
      await once(server, 'close');
    },
  };
}
