package com.pelmora.web3d
{
	import flash.display.Bitmap;
	import flash.display.BitmapData;
	import flash.display.Shape;
	import flash.display.Sprite;

	/**
	 * A round lens that shows the big picture around the mouse: the point under the mouse in
	 * the small picture is the lens's centre in the big one.
	 */
	public class Magnifier extends Sprite
	{
		public static const RADIUS:int = 80;

		private var view:Bitmap = new Bitmap(null, "auto", true);
		private var lensMask:Shape = new Shape();
		private var rim:Shape = new Shape();

		public function Magnifier()
		{
			mouseEnabled = false;
			mouseChildren = false;
			addChild(view);
			lensMask.graphics.beginFill(0);
			lensMask.graphics.drawCircle(0, 0, RADIUS);
			lensMask.graphics.endFill();
			addChild(lensMask);
			view.mask = lensMask;
			rim.graphics.lineStyle(2, 0x24405c);
			rim.graphics.drawCircle(0, 0, RADIUS);
			addChild(rim);
			visible = false;
		}

		/** x, y: the lens centre in small-picture coordinates; scale: big size over small size. */
		public function show(big:BitmapData, x:Number, y:Number, scale:Number):void
		{
			if (big == null)
			{
				visible = false;
				return;
			}
			view.bitmapData = big;
			view.smoothing = true;
			this.x = x;
			this.y = y;
			view.x = -x * scale;
			view.y = -y * scale;
			visible = true;
		}

		public function hide():void
		{
			visible = false;
		}
	}
}
