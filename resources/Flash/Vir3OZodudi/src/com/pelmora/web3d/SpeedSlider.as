package com.pelmora.web3d
{
	import flash.display.Sprite;
	import flash.events.Event;
	import flash.events.MouseEvent;

	/** The automatic rotation's speed in pictures per second, chosen by dragging a knob. */
	public class SpeedSlider extends Sprite
	{
		public static const WIDTH:int = 80;
		public static const MIN_SPEED:Number = 2;
		public static const MAX_SPEED:Number = 20;

		public var speed:Number = 8;
		private var knob:Sprite = new Sprite();
		private var dragging:Boolean = false;

		public function SpeedSlider()
		{
			graphics.beginFill(0xffffff, 0);
			graphics.drawRect(0, -10, WIDTH, 20);
			graphics.endFill();
			graphics.lineStyle(3, 0x7a8ea2);
			graphics.moveTo(0, 0);
			graphics.lineTo(WIDTH, 0);
			knob.graphics.lineStyle(1, 0x24405c);
			knob.graphics.beginFill(0xe4edf8);
			knob.graphics.drawRoundRect(-4, -8, 8, 16, 4, 4);
			knob.graphics.endFill();
			knob.mouseEnabled = false;
			addChild(knob);
			buttonMode = true;
			placeKnob();
			addEventListener(MouseEvent.MOUSE_DOWN, onMouseDown);
		}

		private function placeKnob():void
		{
			knob.x = WIDTH * (speed - MIN_SPEED) / (MAX_SPEED - MIN_SPEED);
		}

		private function onMouseDown(event:MouseEvent):void
		{
			dragging = true;
			stage.addEventListener(MouseEvent.MOUSE_MOVE, onMouseMove);
			stage.addEventListener(MouseEvent.MOUSE_UP, onMouseUp);
			onMouseMove(event);
			event.stopPropagation();
		}

		private function onMouseMove(event:MouseEvent):void
		{
			var fraction:Number = Math.max(0, Math.min(1, mouseX / WIDTH));
			speed = MIN_SPEED + fraction * (MAX_SPEED - MIN_SPEED);
			placeKnob();
			dispatchEvent(new Event(Event.CHANGE));
		}

		private function onMouseUp(event:MouseEvent):void
		{
			dragging = false;
			stage.removeEventListener(MouseEvent.MOUSE_MOVE, onMouseMove);
			stage.removeEventListener(MouseEvent.MOUSE_UP, onMouseUp);
		}
	}
}
