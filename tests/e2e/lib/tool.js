// Runs veltro-tool from the build to its end.
import { spawn } from 'node:child_process';
import path from 'node:path';

import { binDir } from './harness.js';

// `input` is written to its standard input, which then closes; answers the exit status and
// both outputs.
export function runTool(args, { env = {}, input = '' } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(binDir, 'veltro-tool'), args, {
      // As for the window: no personal catalogue unless a test asks for one.
      env: { ...process.env, VELTRO_PERSONAL_CATALOGUE: '0', ...env }, stdio: ['pipe', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('error', reject);
    // A command that never reads its input may end before the input is closed.
    child.stdin.on('error', () => {});
    child.on('close', (code) => resolve({ code, stdout, stderr }));
    // A command may end without reading its input (--help exits at once): the pipe then
    // breaks under the writer, which is no failure of the command's.
    child.stdin.on('error', (error) => {
      if (error.code !== 'EPIPE' && error.code !== 'ERR_STREAM_DESTROYED') reject(error);
    });
    child.stdin.end(input);
  });
}
