// A loopback stand-in for the model service (OpenAI-compatible), shared by
// the end-to-end tests. It answers
//   GET  /api/v1/models             the `models` list
//   POST /api/v1/chat/completions   streamed: the next of `plans`, else a short reply;
//                                   whole: the first rule whose needle the request
//                                   body contains (as sent), else `onCompletion`.
// Every completion request is recorded (parsed) in `requests`, in arrival order,
// and every request of any kind as {method, url, auth} in `calls`.
import { createServer } from 'node:http';

/**
 * Starts the service on 127.0.0.1; resolves with {service, server, base},
 * `base` being the `baseUrl` setting ("http://127.0.0.1:PORT/api/v1").
 */
export function startModelService({ models = ['test/model'], onCompletion = () => 'pong' } = {}) {
  const rules = [];
  const service = {
    requests: [],
    /** Every request: {method, url, auth} (auth: the Authorization header). */
    calls: [],
    /**
     * The next streamed answers, in order; each {deltas, gapMs}, optionally
     * `burst` (deltas written per step, 1 by default) and `stall` (after the
     * deltas the stream stays open, sending nothing, until the client leaves);
     * or {status, contentType, body}: an answer of that status instead of a stream.
     */
    plans: [],
    models,
    /** The whole answer to requests no rule matches: (request) => content. */
    onCompletion,
    /**
     * Whole completions whose body contains `needle` get `reply` (a content
     * text, or (request) => content), every time; the first matching rule wins.
     */
    onCompletionContaining(needle, reply) {
      const rule = { needle, reply, gate: null };
      rules.push(rule);
      return rule;
    },
    /**
     * Holds the answers of `needle`'s rule until `release()`; `arrived`
     * resolves when a held request has come in.
     */
    hold(needle) {
      const rule = rules.find((r) => r.needle === needle);
      let release;
      let arrive;
      const gate = { open: new Promise((r) => (release = r)), arrived: new Promise((r) => (arrive = r)), arrive };
      rule.gate = gate;
      return {
        arrived: gate.arrived,
        release: () => {
          rule.gate = null;
          release();
        },
      };
    },
  };

  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', async () => {
      service.calls.push({ method: req.method, url: req.url, auth: req.headers.authorization });
      if (req.method === 'GET' && req.url === '/api/v1/models') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ data: service.models.map((id) => ({ id, owned_by: 'e2e' })) }));
        return;
      }
      const request = JSON.parse(body || '{}');
      service.requests.push(request);
      if (!request.stream) {
        const rule = rules.find((r) => body.includes(r.needle));
        let content;
        if (rule) {
          if (rule.gate) {
            const gate = rule.gate;
            gate.arrive();
            await gate.open;
          }
          content = typeof rule.reply === 'function' ? rule.reply(request) : rule.reply;
        } else {
          content = service.onCompletion(request);
        }
        if (res.destroyed) return;
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }));
        return;
      }
      const plan = service.plans.shift() ?? { deltas: ['Хорошо, ', 'слушаю.'], gapMs: 10 };
      if (plan.status !== undefined) {
        res.writeHead(plan.status, { 'content-type': plan.contentType });
        res.end(plan.body);
        return;
      }
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      let i = 0;
      let closed = false;
      res.on('close', () => (closed = true));
      const next = () => {
        if (closed) return;
        if (i >= plan.deltas.length) {
          if (!plan.stall) res.end('data: [DONE]\n\n');
          return;
        }
        let events = '';
        for (const end = Math.min(plan.deltas.length, i + (plan.burst ?? 1)); i < end; i++) {
          events += `data: ${JSON.stringify({ choices: [{ delta: { content: plan.deltas[i] } }] })}\n\n`;
        }
        res.write(events);
        setTimeout(next, plan.gapMs);
      };
      next();
    });
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ service, server, base: `http://127.0.0.1:${server.address().port}/api/v1` })),
  );
}
