// A loopback HTTP proxy in front of the catalogue service that answers chosen endpoints with
// a status and body of the test's own and keeps the form fields of every request to them, so
// that a test can show the program answers the service itself would never give.
import { startProxy } from './proxy.js';

export async function startAnswerProxy(catalogue) {
  const answers = new Map();  // path -> {status, body}
  const sent = new Map();     // path -> [URLSearchParams]
  const proxy = await startProxy(catalogue, ({ path, body, res, forward }) => {
    if (!sent.has(path)) sent.set(path, []);
    sent.get(path).push(new URLSearchParams(body.toString()));
    const answer = answers.get(path);
    if (!answer) return forward();
    res.writeHead(answer.status, { 'Content-Type': 'application/json; charset=utf-8' });
    res.end(answer.body);
  });

  return {
    url: proxy.url,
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
    stop: () => proxy.stop(),
  };
}
