// Union and difference of the booleans benchmark's solids with manifold-3d,
// on the same triangles: the sphere of about n triangles and its turned,
// offset copy (n = 1k, 10k, 100k), and the cube with the tilted 64-sided
// cylinder.  Run through manifold_booleans.sh, which installs the package in
// a scratch folder.  Each case reports the best of several runs in ms and
// the answer's triangle count; the Boolean is forced by asking for the
// triangle count, since manifold-3d evaluates lazily.
import Module from 'manifold-3d';

const kRadius = 100;
const kTurn = [0.37, 0.61, 0.23];
const kOffset = [31.7, 22.3, 13.9];
const kCylinderSides = 64;
const kTilt = 0.05;

// Points as [x, y, z]; faces as index lists, fanned from their first corner.
function sphere(triangles) {
  const sectors = Math.round(Math.sqrt(triangles));
  const stacks = Math.round(triangles / (2 * sectors)) + 1;
  const points = [[0, 0, kRadius]];
  for (let i = 1; i < stacks; ++i)
    for (let j = 0; j < sectors; ++j) {
      const phi = (Math.PI * i) / stacks, theta = (2 * Math.PI * j) / sectors;
      points.push([kRadius * Math.sin(phi) * Math.cos(theta), kRadius * Math.sin(phi) * Math.sin(theta),
                   kRadius * Math.cos(phi)]);
    }
  points.push([0, 0, -kRadius]);
  const south = points.length - 1;
  const at = (ring, j) => 1 + (ring - 1) * sectors + (j % sectors);
  const faces = [];
  for (let j = 0; j < sectors; ++j) faces.push([0, at(1, j), at(1, j + 1)]);
  for (let i = 1; i + 1 < stacks; ++i)
    for (let j = 0; j < sectors; ++j) {
      faces.push([at(i, j), at(i + 1, j), at(i + 1, j + 1)]);
      faces.push([at(i, j), at(i + 1, j + 1), at(i, j + 1)]);
    }
  for (let j = 0; j < sectors; ++j) faces.push([south, at(stacks - 1, j + 1), at(stacks - 1, j)]);
  return {points, faces};
}

function turned(m) {
  const points = m.points.map(([x, y, z]) => {
    let t = y * Math.cos(kTurn[0]) - z * Math.sin(kTurn[0]);
    z = y * Math.sin(kTurn[0]) + z * Math.cos(kTurn[0]);
    y = t;
    t = x * Math.cos(kTurn[1]) + z * Math.sin(kTurn[1]);
    z = -x * Math.sin(kTurn[1]) + z * Math.cos(kTurn[1]);
    x = t;
    t = x * Math.cos(kTurn[2]) - y * Math.sin(kTurn[2]);
    y = x * Math.sin(kTurn[2]) + y * Math.cos(kTurn[2]);
    x = t;
    return [x + kOffset[0], y + kOffset[1], z + kOffset[2]];
  });
  return {points, faces: m.faces};
}

function cube() {
  const points = [];
  for (let i = 0; i < 8; ++i) points.push([i & 1 ? 50 : -50, i & 2 ? 50 : -50, i & 4 ? 50 : -50]);
  return {points, faces: [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]]};
}

function cylinder() {
  const n = kCylinderSides, points = [], faces = [], bottom = [], top = [];
  for (let i = 0; i < n; ++i) {
    const t = (2 * Math.PI * i) / n;
    points.push([30 * Math.cos(t), 30 * Math.sin(t), -80], [30 * Math.cos(t), 30 * Math.sin(t), 80]);
  }
  for (let i = 0; i < n; ++i) {
    const j = (i + 1) % n;
    faces.push([2 * i, 2 * j, 2 * j + 1], [2 * i, 2 * j + 1, 2 * i + 1]);
    bottom.push(2 * (n - 1 - i));
    top.push(2 * i + 1);
  }
  faces.push(bottom, top);
  return {
    points: points.map(([x, y, z]) => [x, y * Math.cos(kTilt) - z * Math.sin(kTilt),
                                       y * Math.sin(kTilt) + z * Math.cos(kTilt)]),
    faces,
  };
}

function toManifold(wasm, m) {
  const vert = new Float32Array(m.points.flat());
  const tris = [];
  for (const f of m.faces)
    for (let k = 1; k + 1 < f.length; ++k) tris.push(f[0], f[k], f[k + 1]);
  const mesh = new wasm.Mesh({numProp: 3, vertProperties: vert, triVerts: new Uint32Array(tris)});
  mesh.merge();
  return new wasm.Manifold(mesh);  // throws when the triangles are not a closed manifold
}

function best(runs, op) {
  let ms = Infinity, tris = 0;
  for (let r = 0; r < runs; ++r) {
    const start = process.hrtime.bigint();
    const out = op();
    tris = out.numTri();
    ms = Math.min(ms, Number(process.hrtime.bigint() - start) / 1e6);
    out.delete();
  }
  return {ms, tris};
}

const wasm = await Module();
wasm.setup();
console.log('case                      size  operation     best ms  triangles');
const cases = [[1000, 20], [10000, 10], [100000, 3], [0, 20]];
for (const [n, runs] of cases) {
  const a = toManifold(wasm, n ? sphere(n) : cube());
  const b = toManifold(wasm, n ? turned(sphere(n)) : cylinder());
  const name = n ? 'spheres' : 'cube and cylinder';
  // B minus A, as the C++ benchmark's difference.
  for (const [op, fn] of [['union', () => a.add(b)], ['difference', () => b.subtract(a)]]) {
    const {ms, tris} = best(runs, fn);
    console.log(`${name.padEnd(24)} ${String(n).padStart(6)}  ${op.padEnd(10)} ${ms.toFixed(2).padStart(10)} ${String(tris).padStart(10)}`);
  }
  a.delete();
  b.delete();
}
