// Runs before the page's module. Any error (a script or style that fails to load counts:
// the listener is in the capture phase) or unhandled rejection tells native code the window
// may be shown, and once the page has painted that it may come on screen, so a broken page
// never leaves the window hidden. Native code ignores every
// readiness call after the first. Events that arrive before the module loads are queued.
(function () {
  'use strict';
  var fila = [];
  window.__korvexEventos = fila;
  window.__korvexEvent = function (nome, payload) {
    fila.push([nome, payload]);
  };
  var w = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvex;
  var token = null;
  if (!w && location.protocol === 'http:' && location.hostname === '127.0.0.1') {
    token = new URLSearchParams(location.search).get('token');
  }
  function enviar(cmd) {
    try {
      if (w) {
        w.postMessage({ cmd: cmd, args: '{}' }).catch(function () {});
      } else if (token) {
        fetch('/cmd', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Korvex-Token': token },
          body: JSON.stringify({ cmd: cmd, args: '{}' }),
        }).catch(function () {});
      }
    } catch (e) {
      /* nothing more can be done from here */
    }
  }
  // Native code keeps the window off the screen until the page has painted in it: after two
  // frames drawn while visible (a hidden page draws none), the shell's "show" says so.
  function pintada() {
    function quadros() {
      requestAnimationFrame(function () {
        requestAnimationFrame(function () {
          enviar('shell.window.show');
        });
      });
    }
    if (document.visibilityState === 'visible') return quadros();
    document.addEventListener('visibilitychange', function mudou() {
      if (document.visibilityState !== 'visible') return;
      document.removeEventListener('visibilitychange', mudou);
      quadros();
    });
  }
  function pronta() {
    enviar('janela_pronta');
    pintada();
  }
  window.addEventListener('error', pronta, true);
  window.addEventListener('unhandledrejection', pronta);
})();
