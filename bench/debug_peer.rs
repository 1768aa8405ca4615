// A peer for the literal form: Rust's Debug form of a string, format!("{:?}"),
// timed on the inputs that render_bench writes. Bytes that are not UTF-8
// become U+FFFD first, outside the timing. Prints "NAME BYTES_PER_SECOND".
// usage: debug_peer DIR NAME...   (built with rustc -O)
use std::time::Instant;

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let dir = &args[1];
    for name in &args[2..] {
        let bytes = std::fs::read(format!("{}/{}", dir, name)).expect("input");
        let text = String::from_utf8_lossy(&bytes).into_owned();
        let mut times = Vec::new();
        for _ in 0..7 {
            let start = Instant::now();
            let mut total = 0;
            for _ in 0..10 {
                let out = format!("{:?}", text);
                total += out.len();
            }
            std::hint::black_box(total);
            times.push(start.elapsed().as_secs_f64() / 10.0);
        }
        times.sort_by(|a, b| a.partial_cmp(b).unwrap());
        println!("{} {}", name, bytes.len() as f64 / times[times.len() / 2]);
    }
}
