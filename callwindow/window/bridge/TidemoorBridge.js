// The page half of the bridge between a page of the call window and the parent: the page
// object TM on top of the native object _TidemoorApi_ (run, exec, testApi) that the window
// program installs in every allowed frame before the page's own scripts run.
//
// Calls: TM.exec is one-way; TM.ajax keeps the request under its call id until the parent
// (or the window itself) answers with TM._api_._run_callback_(callId, status, txt, json):
// every answer reaches the request's callback, and a status of 200 or more ends the call.
// Notifications from the parent reach the subscriptions whose path and notification are
// "*" or equal. On unload the open calls and subscriptions are dropped and TM removed.
(function () {
  console.log('Tidemoor Script Start');

  var _callIdPrefix = '';
  var _nextCallId = 1;
  var _transactions = {};
  var _listeners = [];

  function TMAjaxRequest(path, command, txt, json, callback) {
    this.callId = _callIdPrefix + String(_nextCallId);
    _nextCallId++;
    this.path = path;
    this.command = command;
    this.txt = txt;
    this.json = json;
    this.callback = callback;
  }

  function TMResult() {
    this.status = 0;
    this.txt = '';
    this.json = undefined;
  }

  // The body the native side carries: the JSON text of json, "{}" for a missing or
  // false-like value.
  function bodyOf(json) {
    return JSON.stringify(json ? json : {});
  }

  function hasOwn(object, key) {
    return Object.prototype.hasOwnProperty.call(object, key);
  }

  var TM = {};

  TM.exec = function (path, command, txt, json) {
    var answer = _TidemoorApi_.exec(path, command, txt, bodyOf(json));
    var result = new TMResult();
    if (answer) {
      result.status = answer[0];
      result.txt = answer[1];
      if (answer[2]) {
        try {
          result.json = JSON.parse(answer[2]);
        } catch (e) {
          result.json = undefined;
        }
      }
    }
    return result;
  };

  TM.ajax = function (path, command, txt, json, callback) {
    var request = new TMAjaxRequest(path, command, txt, json, callback);
    _transactions[request.callId] = request;
    return _TidemoorApi_.run(request.callId, path, command, txt, bodyOf(json));
  };

  TM.subscribe = function (path, notification, callback) {
    if (_listeners)
      _listeners.push({ path: path, notification: notification, callback: callback });
  };

  TM.term = function () {
    if (_listeners)
      _listeners.length = 0;
    _listeners = undefined;
    _transactions = undefined;
  };

  TM.test = function () {
    return _TidemoorApi_.testApi('test-api');
  };

  TM._api_ = {};

  TM._api_._run_callback_ = function (callId, status, txt, json) {
    if (!_transactions)
      return;
    var key = String(callId);
    var request = hasOwn(_transactions, key) ? _transactions[key] : undefined;
    if (request && request.callback)
      request.callback(status, txt, json);
    if (status >= 200 && _transactions && hasOwn(_transactions, key))
      delete _transactions[key];
  };

  TM._api_._run_notify_ = function (path, notification, txt, json) {
    if (!_listeners)
      return;
    var now = _listeners.slice();
    for (var i = 0; i < now.length; i++) {
      var listener = now[i];
      if ((listener.path === '*' || listener.path === path) &&
          (listener.notification === '*' || listener.notification === notification))
        listener.callback(path, notification, txt, json);
    }
  };

  window.TM = TM;
  if (window.TM && window.TM._api_)
    console.log('tm object have done');

  window.addEventListener('unload', function () {
    if (window.TM)
      window.TM.term();
    delete window.TM;
  });

  console.log('Tidemoor Script Complete');
})();
