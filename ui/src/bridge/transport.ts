/** A function that stops a subscription. */
export type Unlisten = () => void;

/**
 * The two primitives the page needs from the native shell. The real one talks
 * to the web view's message handler; tests inject a fake.
 */
export interface Transport {
  /**
   * Invokes a named command with one argument object and resolves with its
   * JSON answer; rejects when the command fails.
   */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /**
   * Invokes a command that reports progress: each piece it sends before its
   * answer goes to `onProgress`. Aborting `signal` asks the shell to cancel the
   * call and stops the pieces; the promise still settles with whatever the shell
   * answers, which the caller may ignore. A signal aborted beforehand rejects
   * with its reason and sends nothing.
   */
  invokeWithProgress(
    command: string,
    args: Record<string, unknown>,
    onProgress: (piece: unknown) => void,
    signal?: AbortSignal,
  ): Promise<unknown>;
  /**
   * Listens for a named event from any window; resolves, once the shell has
   * registered the listener, with the function that removes it again.
   */
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}
