import { describe, expect, test } from 'vitest';
import { escreverJson, lerJson } from '../src/json';

describe('lerJson', () => {
  test.each<[string, unknown]>([
    ['0', 0],
    ['-12', -12],
    ['9007199254740991', 9007199254740991],
    ['9007199254740992', 9007199254740992n],
    ['1832624140942590534', 1832624140942590534n],
    ['-9007199254740993', -9007199254740993n],
    ['1.5', 1.5],
    ['1e3', 1000],
    ['1.0', 1],
    ['"a\\u00e9\\n\\"b"', 'aé\n"b'],
    ['[1, true, null, "x"]', [1, true, null, 'x']],
    ['{"full_wheel":1832624140942590534,"v":64}', { full_wheel: 1832624140942590534n, v: 64 }],
  ])('%s', (texto, valor) => expect(lerJson(texto)).toEqual(valor));

  test.each(['', '{', '[1,]', '{"a":1,}', '01', 'tru', '"sem fim', '1 2', 'NaN', '{a:1}'])('recusa %j', (texto) => {
    expect(() => lerJson(texto)).toThrow(SyntaxError);
  });

  test('"__proto__" stays an ordinary key', () => {
    const o = lerJson('{"__proto__":{"x":1}}') as Record<string, unknown>;
    expect(Object.getPrototypeOf(o)).toBe(Object.prototype);
    expect(Object.keys(o)).toEqual(['__proto__']);
  });
});

describe('escreverJson', () => {
  test('BigInts go out as plain digits and read back exactly', () => {
    const v = { seed: 18446744073709551615n, n: 3, s: '{"__korvexBig":"1"}', l: [1n, null] };
    const t = escreverJson(v);
    expect(t).toBe('{"seed":18446744073709551615,"n":3,"s":"{\\"__korvexBig\\":\\"1\\"}","l":[1,null]}');
    expect(lerJson(t)).toEqual({ seed: 18446744073709551615n, n: 3, s: '{"__korvexBig":"1"}', l: [1, null] });
  });
});
