// Until the front end is built in, the window shows this page: it only tells the
// program that the window may be shown.
window.webkit?.messageHandlers?.korvex?.postMessage({ cmd: 'janela_pronta', args: '{}' });
