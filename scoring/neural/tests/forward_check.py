#!/usr/bin/env python3
"""Independent forward pass of the neural classification fixtures (standard library only).

Each network is described here as plain data. The script writes the PMML fixture of every network
(fixtures/*.xml), the row documents the test scores (forward_rows.txt) and, computed here without
the C++ code, every neuron's activation, the predicted class and the confidence of every row
(forward_expected.txt). Run it from this folder after changing a network or a row:
    python3 forward_check.py
"""
import bisect
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
UNSET = 2.2250738585072014e-308  # smallest positive normalised double, the "unset" marker

# ---- the networks --------------------------------------------------------------------------------

MIXED = {
    'file': 'neural_mixed_2_0.xml', 'version': '2.0', 'application': 'Scoring fixtures',
    'default': 'logistic', 'defaultThreshold': None, 'target': 'RISK',
    'dictionary': [('COLOR', ['red', 'green', 'blue']), ('X', None), ('Y', None), ('Z', None),
                   ('RISK', ['low', 'mid', 'high'])],
    'inputs': [
        {'field': 'COLOR', 'values': ['red', 'green', 'blue'], 'ids': ['cr', 'cg', 'cb']},
        {'field': 'X', 'points': [(0.0, 0.0), (10.0, 0.5), (20.0, 1.0)], 'ids': ['x']},
        {'field': 'Y', 'points': [(0.0, 0.2), (100.0, 1.0)], 'ids': ['y']},
        {'field': 'Z', 'points': [(-5.0, -1.0), (5.0, 1.0)], 'ids': ['z']},
        {'field': 'W', 'points': [(0.0, 0.0), (1.0, 1.0)], 'ids': ['w']},
    ],
    'schema': [
        {'name': 'COLOR', 'missingValueReplacement': 'blue'},
        {'name': 'X', 'outliers': 'asExtremeValues', 'lowValue': '2', 'highValue': '18'},
        {'name': 'Y', 'outliers': 'asMissingValues', 'missingValueReplacement': '40'},
        {'name': 'Z', 'outliers': 'asIs'},
        {'name': 'W', 'outliers': 'asMissingValues', 'missingValueReplacement': '7'},
        {'name': 'RISK', 'usageType': 'predicted'},
    ],
    'layers': [
        [{'id': 'h1', 'bias': 0.1, 'cons': [('cr', 0.5), ('cg', -1.2), ('cb', 0.8), ('x', 2.0), ('y', -0.6), ('z', 0.3),
                                           ('w', 0.45)]},
         {'id': 'h2', 'function': 'tanh', 'bias': -0.3,
          'cons': [('cr', 1.1), ('cg', 0.4), ('cb', -0.9), ('x', -0.7), ('y', 1.3), ('z', -0.25), ('w', -1.5)]},
         {'id': 'h3', 'function': 'identity', 'bias': 0.05,
          'cons': [('x', 0.75), ('y', 0.5), ('z', 1.25), ('w', 0.2)]},
         {'id': 'h4', 'function': 'threshold', 'threshold': 0.3, 'cons': [('x', 1.0), ('z', 0.5)]}],
        [{'id': 'g1', 'bias': 0.2, 'cons': [('h1', 1.5), ('h2', -0.4), ('h3', 0.8), ('h4', 0.6)]},
         {'id': 'g2', 'function': 'tanh', 'cons': [('h1', -1.3), ('h2', 0.9), ('h3', -0.2), ('y', 0.7)]}],
        [{'id': 'o1', 'bias': -0.1, 'cons': [('g1', 1.2), ('g2', -0.8)]},
         {'id': 'o2', 'function': 'tanh', 'bias': 0.3, 'cons': [('g1', -0.5), ('g2', 1.1), ('h3', 0.25)]},
         {'id': 'o3', 'function': 'identity', 'bias': 0.0, 'cons': [('g1', 0.4), ('g2', 0.4), ('h1', -0.3), ('h3', 0.9)]}],
    ],
    'outputs': [('o1', 'low'), ('o2', 'mid'), ('o3', 'high')],
    'rows': [
        {'COLOR': 'green', 'X': '2.5', 'Y': '25', 'Z': '1.5', 'W': '0.5'},
        {'COLOR': 'red', 'X': '10', 'Y': '100', 'Z': '-5', 'W': '1'},
        {'COLOR': 'pink', 'X': '25', 'Y': '-10', 'Z': '9', 'W': '3'},
        {'COLOR': 'Green', 'X': '-4', 'Y': '250', 'Z': '-8'},
        {},
        {'X': '13.75', 'Z': '0'},
        {'COLOR': 'blue', 'X': '20', 'Y': '0', 'Z': '5', 'W': '-2'},
    ],
}

COMPAT = {
    'file': 'neural_compat_2_0.xml', 'version': '2.0', 'application': 'Zel ORX Delvora',
    'default': 'logistic', 'defaultThreshold': None, 'target': 'BUY',
    'dictionary': [('GENDER', ['F', 'M']), ('MEMBER', ['yes']), ('REGION', ['north', 'south', 'east']),
                   ('AGE', None), ('BUY', ['no', 'yes'])],
    'inputs': [
        {'field': 'GENDER', 'values': ['F', 'M'], 'ids': ['g'], 'binary': True},
        {'field': 'MEMBER', 'values': ['yes'], 'ids': ['m'], 'binary': True},
        {'field': 'REGION', 'values': ['north', 'south', 'east'], 'ids': ['rn', 'rs', 're']},
        {'field': 'AGE', 'points': [(18.0, 0.0), (40.0, 0.4), (90.0, 1.0)], 'ids': ['a']},
    ],
    'schema': [
        {'name': 'GENDER'}, {'name': 'MEMBER'}, {'name': 'REGION', 'missingValueReplacement': 'east'},
        {'name': 'AGE', 'outliers': 'asMissingValues', 'missingValueReplacement': '30'},
        {'name': 'BUY', 'usageType': 'predicted'},
    ],
    'layers': [
        [{'id': 'h1', 'bias': 0.2, 'cons': [('g', 1.4), ('m', -0.6), ('rn', 0.3), ('rs', -0.8), ('re', 0.5), ('a', 2.2)]},
         {'id': 'h2', 'bias': -0.4, 'cons': [('g', -0.9), ('m', 0.7), ('rn', -0.2), ('rs', 0.6), ('re', 0.1), ('a', -1.7)]}],
        [{'id': 'o1', 'bias': 0.1, 'cons': [('h1', 1.9), ('h2', -2.1)]},
         {'id': 'o2', 'bias': 0.9, 'cons': [('h1', -1.6), ('h2', 1.8)]}],
    ],
    'outputs': [('o1', 'no'), ('o2', 'yes')],
    'rows': [
        {'GENDER': 'M', 'MEMBER': 'yes', 'REGION': 'south', 'AGE': '40'},
        {'GENDER': 'F', 'MEMBER': 'no', 'REGION': 'east', 'AGE': '65'},
        {'GENDER': 'X', 'REGION': 'west', 'AGE': '120'},
        {},
        {'GENDER': 'F', 'MEMBER': 'yes', 'REGION': 'north', 'AGE': '10'},
    ],
}

THRESHOLD11 = {
    'file': 'neural_threshold_1_1.xml', 'version': '1.1', 'application': None,
    'default': 'threshold', 'defaultThreshold': 0.5, 'target': 'KIND',
    'dictionary': [('SHAPE', ['round', 'square']), ('SIZE', None), ('KIND', ['a', 'b', 'c'])],
    'inputs': [
        {'field': 'SHAPE', 'values': ['round', 'square'], 'ids': ['sr', 'ss']},
        {'field': 'SIZE', 'points': [(0.0, 0.0), (4.0, 0.8), (5.0, 1.0)], 'ids': ['s']},
    ],
    'schema': [
        {'name': 'SHAPE', 'missingValueReplacement': 'square'},
        {'name': 'SIZE', 'outliers': 'asExtremeValues', 'highValue': '4', 'missingValueReplacement': '2'},
        {'name': 'KIND', 'usageType': 'predicted'},
    ],
    'layers': [
        [{'id': 't1', 'bias': 0.1, 'cons': [('sr', 0.6), ('s', 0.5)]},
         {'id': 't2', 'function': 'logistic', 'threshold': 0.25, 'cons': [('ss', 0.4), ('s', -0.2)]},
         {'id': 't3', 'function': 'tanh', 'bias': 0.2, 'cons': [('sr', -0.7), ('ss', 0.9), ('s', 1.6)]}],
        [{'id': 'k1', 'function': 'identity', 'cons': [('t1', 0.9), ('t2', 0.1), ('t3', 0.3)]},
         {'id': 'k2', 'function': 'identity', 'bias': 0.05, 'cons': [('t1', 0.2), ('t2', 0.8), ('t3', -0.1)]},
         {'id': 'k3', 'function': 'logistic', 'cons': [('t1', -0.5), ('t2', -0.5), ('t3', 1.5), ('s', 0.3)]}],
    ],
    'outputs': [('k1', 'a'), ('k2', 'b'), ('k3', 'c')],
    'rows': [
        {'SHAPE': 'round', 'SIZE': '4.5'},
        {'SHAPE': 'square', 'SIZE': '1'},
        {'SHAPE': 'triangle', 'SIZE': '7'},
        {},
    ],
}

NETWORKS = [MIXED, COMPAT, THRESHOLD11]

# ---- writing the PMML ----------------------------------------------------------------------------


def attrs(pairs):
    return ''.join(' %s="%s"' % (k, v) for k, v in pairs if v is not None)


def pmml(net):
    v20 = net['version'] == '2.0'
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<PMML version="%s">' % net['version']]
    if net['application']:
        out.append('  <Header copyright="fixture"><Application name="%s" version="1"/></Header>' % net['application'])
    out.append('  <DataDictionary numberOfFields="%d">' % len(net['dictionary']))
    for name, values in net['dictionary']:
        if values is None:
            out.append('    <DataField name="%s" optype="continuous"/>' % name)
        else:
            out.append('    <DataField name="%s" optype="categorical">%s</DataField>'
                       % (name, ''.join('<Value value="%s"/>' % v for v in values)))
    out.append('  </DataDictionary>')
    out.append('  <NeuralNetwork modelName="%s" functionName="classification"%s>'
               % (net['file'], attrs([('activationFunction', net['default']),
                                      ('threshold', net['defaultThreshold'])])))
    out.append('    <MiningSchema>')
    for f in net['schema']:
        out.append('      <MiningField%s/>' % attrs(sorted(f.items(), key=lambda p: p[0] != 'name')))
    out.append('    </MiningSchema>')
    out.append('    <NeuralInputs numberOfInputs="%d">' % sum(len(i['ids']) for i in net['inputs']))
    for inp in net['inputs']:
        for k, nid in enumerate(inp['ids']):
            if 'points' in inp:
                norm = '<NormContinuous field="%s">%s</NormContinuous>' % (
                    inp['field'], ''.join('<LinearNorm orig="%r" norm="%r"/>' % p for p in inp['points']))
            elif inp.get('binary'):
                norm = '<NormDiscrete field="%s"/>' % inp['field']
            else:
                norm = '<NormDiscrete field="%s" value="%s"/>' % (inp['field'], inp['values'][k])
            if v20:
                norm = '<DerivedField>%s</DerivedField>' % norm
            out.append('      <NeuralInput id="%s">%s</NeuralInput>' % (nid, norm))
    out.append('    </NeuralInputs>')
    for layer in net['layers']:
        out.append('    <NeuralLayer numberOfNeurons="%d">' % len(layer))
        for n in layer:
            out.append('      <Neuron%s>%s</Neuron>' % (
                attrs([('id', n['id']), ('activationFunction', n.get('function')), ('bias', n.get('bias')),
                       ('threshold', n.get('threshold'))]),
                ''.join('<Con from="%s" weight="%r"/>' % c for c in n['cons'])))
        out.append('    </NeuralLayer>')
    out.append('    <NeuralOutputs numberOfOutputs="%d">' % len(net['outputs']))
    for nid, value in net['outputs']:
        norm = '<NormDiscrete field="%s" value="%s"/>' % (net['target'], value)
        if v20:
            norm = '<DerivedField>%s</DerivedField>' % norm
        out.append('      <NeuralOutput outputNeuron="%s">%s</NeuralOutput>' % (nid, norm))
    out.append('    </NeuralOutputs>')
    out.append('  </NeuralNetwork>')
    out.append('</PMML>')
    return '\n'.join(out) + '\n'

# ---- scoring ---------------------------------------------------------------------------------------


def normalize(points, v):
    origs = [p[0] for p in points]
    norms = [p[1] for p in points]
    i = bisect.bisect_left(origs, v)
    if i == len(points):
        return norms[-1], 1
    if i == 0:
        return norms[0], (0 if v == origs[0] else -1)
    return norms[i - 1] + (norms[i] - norms[i - 1]) / (origs[i] - origs[i - 1]) * (v - origs[i - 1]), 0


class Input:
    def __init__(self, spec, schema, compat, v20):
        self.spec = spec
        self.compat = compat
        self.treatment = 'asExtremeValues'  # an input no mining field names keeps this, without bounds
        self.high = self.low = None
        self.replacement = None
        for f in schema:
            if f['name'] != spec['field']:
                continue
            treatment = f.get('outliers', 'asIs')
            if treatment in ('asIs', 'asMissingValues', 'asExtremeValues'):
                self.treatment = treatment
            if treatment == 'asExtremeValues' and 'points' in spec:
                for key in ('highValue', 'lowValue'):
                    if key in f:
                        value, side = normalize(spec['points'], float(f[key]))
                        if side == 0:
                            setattr(self, 'high' if key == 'highValue' else 'low', value)
            if v20 and 'missingValueReplacement' in f:
                text = f['missingValueReplacement']
                self.replacement = float(text) if 'points' in spec else text
            break
        self.size = 1 if 'points' in spec else len(spec['values'])
        if compat and v20 and self.size == 2:
            self.size = 1

    def default_missing(self, acts):
        norms = [p[1] for p in self.spec['points']]
        if len(norms) >= 2:
            acts[0] = (norms[-1] - norms[0]) * 0.5

    def missing(self, acts):
        if 'points' in self.spec:
            if self.compat or self.replacement is None:
                return self.default_missing(acts)
            acts[0], side = normalize(self.spec['points'], self.replacement)
            if side == 0:
                return
            if self.treatment != 'asMissingValues' and (self.high is not None or self.low is not None):
                if side > 0 and self.high is not None:
                    acts[0] = self.high
                elif side < 0 and self.low is not None:
                    acts[0] = self.low
                return
            return self.default_missing(acts)  # a replacement outside the points: the default instead
        if self.compat or self.replacement is None:
            for k in range(len(acts)):
                acts[k] = 0.5 if len(acts) == 1 else 0.0
            return
        self.categorical(acts, self.replacement)

    def numeric(self, acts, v):
        acts[0], side = normalize(self.spec['points'], v)
        if side == 0:
            return
        if self.treatment == 'asMissingValues':
            if self.compat:
                acts[0] = 0.5
                return
            if self.replacement is not None:
                acts[0], side2 = normalize(self.spec['points'], self.replacement)
                if side2 == 0:
                    return
            return self.missing(acts)
        if self.high is None and self.low is None:
            return self.missing(acts)
        if side > 0 and self.high is not None:
            acts[0] = self.high
        elif side < 0 and self.low is not None:
            acts[0] = self.low

    def categorical(self, acts, value):
        values = self.spec['values']
        k = max((i for i, c in enumerate(values) if c == value), default=-1)
        if self.compat and len(acts) == 1:
            acts[0] = float(k) if k >= 0 else 0.5
            return
        for i in range(len(acts)):
            acts[i] = 1.0 if i == k else 0.0

    def feed(self, acts, row):
        field = self.spec['field']
        if field not in row:
            if self.replacement is not None and not self.compat:
                if 'points' in self.spec:
                    return self.numeric(acts, self.replacement)
                return self.categorical(acts, self.replacement)
            return self.missing(acts)
        if 'points' in self.spec:
            return self.numeric(acts, float(row[field]))
        return self.categorical(acts, row[field])


def activation(neuron, default, default_threshold, x):
    function = neuron.get('function')
    threshold = neuron.get('threshold')
    if function is None:
        function = 'threshold' if default_threshold is not None else default
        if function == 'threshold' and threshold is None:
            threshold = default_threshold
    if threshold is not None:
        function = 'threshold'
    if function == 'logistic':
        return 1.0 if x > 23.0 else 0.0 if x <= -23.0 else 1.0 / (1.0 + math.exp(-x))
    if function == 'tanh':
        return math.tanh(x)
    if function == 'threshold':
        return 1.0 if x > threshold else 0.0
    return x


def score(net):
    compat = (net['application'] or '').startswith('Zel')
    v20 = net['version'] == '2.0'
    inputs = [Input(spec, net['schema'], compat, v20) for spec in net['inputs']]
    results = []
    for row in net['rows']:
        act = {}
        for inp in inputs:
            acts = [0.0] * inp.size
            inp.feed(acts, row)
            for k, value in enumerate(acts):
                act[inp.spec['ids'][k]] = value
        for layer in net['layers']:
            for n in layer:
                x = n.get('bias', 0.0)
                for source, weight in reversed(n['cons']):
                    x = act[source] * weight + x
                act[n['id']] = activation(n, net['default'], net['defaultThreshold'], x)
        outputs = [act[nid] for nid, _ in net['outputs']]
        best, second, winner = UNSET, UNSET, 0
        for k, a in enumerate(outputs):
            if best == UNSET or a > best:
                second, best, winner = best, a, k
            elif a < best and (a > second or second == UNSET):
                second = a
        # Without an output below the best the confidence is the best itself.
        confidence = 0.0 if len(outputs) == 1 else best if second == UNSET else best - second * 0.6666666666666666
        label = net['outputs'][winner][1] if (best > 0.5 or not compat) else '-'
        results.append((act, label, confidence))
    return results


def row_document(row):
    return '<row>' + ''.join('<column name="%s">%s</column>' % kv for kv in row.items()) + '</row>'


def main():
    rows, expected = [], []
    for net in NETWORKS:
        with open(os.path.join(HERE, 'fixtures', net['file']), 'w') as f:
            f.write(pmml(net))
        for r, (act, label, confidence) in enumerate(score(net)):
            rows.append('%s %d %s' % (net['file'], r, row_document(net['rows'][r])))
            for nid in list(act):
                expected.append('%s %d %s %r' % (net['file'], r, nid, act[nid]))
            expected.append('%s %d =class %s' % (net['file'], r, label))
            expected.append('%s %d =confidence %r' % (net['file'], r, confidence))
    with open(os.path.join(HERE, 'forward_rows.txt'), 'w') as f:
        f.write('\n'.join(rows) + '\n')
    with open(os.path.join(HERE, 'forward_expected.txt'), 'w') as f:
        f.write('\n'.join(expected) + '\n')


if __name__ == '__main__':
    main()
