<?php $parts = 20; ?><!doctype html>
<html><head><meta charset="utf-8"><title>Twenty fetches</title></head><body>
<p id="state">fetching</p>
<script>
// Twenty calls back to the server at once, as a page's scripts make them: the time from
// the first fetch() to the last answer read, kept for the benchmark to read.
window.addEventListener('load', async () => {
  const start = performance.now();
  const answers = await Promise.all(Array.from({length: <?= $parts ?>}, (_, i) =>
    fetch('part.php?i=' + i).then(r => r.json())));
  const good = answers.every((a, i) => a.part === i);
  window.fetchesMs = good ? performance.now() - start : -1;
  document.getElementById('state').textContent = good ? 'done' : 'wrong';
});
</script>
</body></html>
